/*
 * Reads a finished film back with libavformat and libavcodec so tests can check it. Each entry
 * point opens the file through its own Input, so calls share no state and can come in any order.
 * The stream summary counts packets without decoding anything, while pictures and sound go through
 * a decoder: packets are sent in file order, the decoder is drained after each one, and a final
 * null packet brings out what it still holds. Pictures are converted to packed BGRA on the way;
 * sound is appended per channel.
 */
#include "offline/support/FilmProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <stdexcept>

namespace korvel::filmtest {

namespace {

// Owns the demuxer context for one scope: the destructor closes the file, so the functions below
// free only their own packets, frames and decoders.
struct Input {
    AVFormatContext* c = nullptr;
    explicit Input(const std::filesystem::path& file)
    {
        // The "file:" prefix makes libavformat take the rest as a local path, even when the name
        // holds a colon that would otherwise read as a protocol.
        if (avformat_open_input(&c, ("file:" + file.string()).c_str(), nullptr, nullptr) < 0)
            throw std::runtime_error("cannot open " + file.string());
        // Reads ahead to fill in parameters the header may lack. Packets read here are buffered
        // and still come out of av_read_frame, so later counts start at the first one.
        if (avformat_find_stream_info(c, nullptr) < 0)
            throw std::runtime_error("no stream info in " + file.string());
    }
    ~Input() { avformat_close_input(&c); }
};

// libav's name lookups return null for values they do not know, and a std::string must not be
// built from null.
std::string name(const char* s) { return s ? s : "unknown"; }

} // namespace

// Describes the first video and the first audio stream; further ones are ignored, packets
// included. A film without one of them leaves that optional empty.
FilmInfo probe(const std::filesystem::path& file)
{
    Input in(file);
    FilmInfo info;
    int vi = -1, ai = -1;
    for (unsigned i = 0; i < in.c->nb_streams; ++i) {
        const AVStream* st = in.c->streams[i];
        const AVCodecParameters* p = st->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && vi < 0) {
            vi = int(i);
            VideoInfo v;
            v.codec = avcodec_get_name(p->codec_id);
            v.width = p->width;
            v.height = p->height;
            v.pixelFormat = name(av_get_pix_fmt_name(AVPixelFormat(p->format)));
            v.fps = av_q2d(st->avg_frame_rate);
            // Stream durations count in time_base units: 30720 at 1/15360 is 2 s. An unset
            // duration is a negative marker and is reported as 0.
            v.duration = st->duration > 0 ? double(st->duration) * av_q2d(st->time_base) : 0;
            v.primaries = name(av_color_primaries_name(p->color_primaries));
            v.transfer = name(av_color_transfer_name(p->color_trc));
            v.matrix = name(av_color_space_name(p->color_space));
            v.bitRate = p->bit_rate;
            info.video = v;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && ai < 0) {
            ai = int(i);
            AudioInfo a;
            a.codec = avcodec_get_name(p->codec_id);
            a.sampleRate = p->sample_rate;
            a.channels = p->ch_layout.nb_channels;
            a.bitRate = p->bit_rate;
            info.audio = a;
        }
    }
    AVPacket* pkt = av_packet_alloc();
    std::int64_t audioEnd = 0;
    while (av_read_frame(in.c, pkt) >= 0) {
        const AVStream* st = in.c->streams[pkt->stream_index];
        if (pkt->stream_index == vi) {
            // No packet has a negative stream index, so this branch runs only once info.video has
            // been filled above.
            ++info.video->frames;
            // Rounds to whole sixtieths of a second: at a 1/15360 time base, 256 gives 1 and
            // passes, 512 gives 2 and clears the flag, as does a duration of 0.
            if (av_rescale_q(pkt->duration, st->time_base, AVRational { 1, 60 }) != 1)
                info.video->everyPacketOneFrame = false;
        } else if (pkt->stream_index == ai) {
            // Keeps the latest end in 1/48000 s ticks: a packet at 1024 lasting 1024 ends at 2048,
            // about 0.043 s.
            audioEnd = std::max(audioEnd, av_rescale_q(pkt->pts + pkt->duration, st->time_base, AVRational { 1, 48000 }));
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (info.audio)
        info.audio->duration = double(audioEnd) / 48000.0;
    return info;
}

std::vector<Picture> decode(const std::filesystem::path& file, std::size_t limit, std::size_t skip)
{
    Input in(file);
    const int vi = av_find_best_stream(in.c, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vi < 0)
        throw std::runtime_error("no video in " + file.string());
    const AVCodecParameters* p = in.c->streams[vi]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, p);
    dec->thread_count = 1;
    avcodec_open2(dec, codec, nullptr);
    SwsContext* sws = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<Picture> out;
    std::size_t seen = 0;
    // Drains the decoder until it asks for more input or reports the end; both come back as
    // negative values and end the loop.
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            // Every decoded frame is counted, kept or not. With skip 40 and limit 1, frames 0 to
            // 39 are dropped, 40 is kept and the rest are decoded and discarded.
            if (seen++ < skip || (limit && out.size() >= limit))
                continue;
            // Built from the first kept frame, which gives the real size and pixel format, then
            // reused for the others.
            if (!sws) {
                sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                     nullptr, nullptr, nullptr);
                const int cs = p->color_space == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
                // Source range is full only when tagged so, otherwise limited; the output is full
                // range. 1 << 16 is 1.0 in 16.16 fixed point, leaving contrast and saturation
                // unchanged.
                sws_setColorspaceDetails(sws, sws_getCoefficients(cs), p->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                                         sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            }
            Picture pic;
            pic.width = frame->width;
            pic.height = frame->height;
            pic.bgra.resize(std::size_t(pic.width) * std::size_t(pic.height) * 4);
            std::uint8_t* dst[1] = { pic.bgra.data() };
            // Rows are packed without padding, so pixel (x, y) starts at (y * width + x) * 4.
            const int stride[1] = { pic.width * 4 };
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
            out.push_back(std::move(pic));
        }
    };
    while (av_read_frame(in.c, pkt) >= 0) {
        if (pkt->stream_index == vi) {
            avcodec_send_packet(dec, pkt);
            take();
        }
        av_packet_unref(pkt);
    }
    // The null packet starts the flush. Without it, frames held back for reordering would be lost,
    // and with them the film's last pictures.
    avcodec_send_packet(dec, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return out;
}

Sound decodeSound(const std::filesystem::path& file)
{
    Input in(file);
    const int ai = av_find_best_stream(in.c, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ai < 0)
        throw std::runtime_error("no sound in " + file.string());
    const AVCodecParameters* p = in.c->streams[ai]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, p);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Sound out;
    auto take = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            // Planar float keeps each channel in its own plane, which the two reads below depend
            // on. Channels past the second are ignored.
            if (frame->format != AV_SAMPLE_FMT_FLTP || frame->ch_layout.nb_channels < 2)
                throw std::runtime_error("unexpected sound format");
            const float* l = reinterpret_cast<const float*>(frame->data[0]);
            const float* r = reinterpret_cast<const float*>(frame->data[1]);
            out.left.insert(out.left.end(), l, l + frame->nb_samples);
            out.right.insert(out.right.end(), r, r + frame->nb_samples);
        }
    };
    while (av_read_frame(in.c, pkt) >= 0) {
        if (pkt->stream_index == ai) {
            avcodec_send_packet(dec, pkt);
            take();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return out;
}

} // namespace korvel::filmtest
