/*
 * Turns two channels of samples into a sound track and joins it to an existing video, copying the
 * video packets without encoding them again. attachSound writes the samples to a temporary sound
 * file, opens that file and the video as two inputs, and works out where the sound must stop. Each
 * input gets a Source holding its next packet, and the loop hands the muxer whichever comes
 * earlier in time. The unique_ptr types release contexts and packets when a step throws.
 */
#include "Korvel/offline/FilmWriter.h"
#include "Korvel/offline/ThanksVideo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <fmt/format.h>

#include <memory>
#include <system_error>

namespace korvel::ThanksVideo {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        // avformat_free_context does not close a file opened with avio_open2. After attachSound's
        // own avio_closep, pb is null and this is skipped.
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

Input openInput(const std::filesystem::path& file)
{
    AVFormatContext* c = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&c, ffmpegFileUrl(file).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        throw FilmError(fmt::format("no se pudo abrir {}: {}", file.string(), avError(rc)));
    Input in(c);
    rc = avformat_find_stream_info(c, nullptr);
    if (rc < 0)
        throw FilmError(fmt::format("no se pudo leer {}: {}", file.string(), avError(rc)));
    return in;
}

int firstStream(AVFormatContext* c, AVMediaType type, const std::filesystem::path& file)
{
    for (unsigned i = 0; i < c->nb_streams; ++i)
        if (c->streams[i]->codecpar->codec_type == type)
            return int(i);
    throw FilmError(fmt::format("{} no tiene pista de {}", file.string(), type == AVMEDIA_TYPE_VIDEO ? "vídeo" : "sonido"));
}

// A stream's duration in its own time base: the container's figure, else the end of its last packet.
std::int64_t durationOf(AVFormatContext* c, int index)
{
    AVStream* st = c->streams[index];
    if (st->duration > 0)
        return st->duration;
    // Without a stated duration the whole file is read. The largest end is kept because
    // presentation times can step back where frames are reordered: ends of 1024, 2560 and 1536
    // give 2560.
    std::int64_t end = 0;
    Packet pkt(av_packet_alloc());
    while (av_read_frame(c, pkt.get()) >= 0) {
        if (pkt->stream_index == index && pkt->pts != AV_NOPTS_VALUE)
            end = std::max(end, pkt->pts + pkt->duration);
        av_packet_unref(pkt.get());
    }
    // The scan leaves the input at its end; without going back, Source::advance would find no
    // packets.
    av_seek_frame(c, index, 0, AVSEEK_FLAG_BACKWARD);
    return end;
}

// The next packet of one stream of an input, or none at its end.
struct Source {
    AVFormatContext* in;
    int index;
    AVStream* out;
    Packet pkt { av_packet_alloc() };
    bool has = false;

    void advance()
    {
        av_packet_unref(pkt.get());
        has = false;
        while (av_read_frame(in, pkt.get()) >= 0) {
            if (pkt->stream_index == index) {
                has = true;
                return;
            }
            av_packet_unref(pkt.get());
        }
    }
    std::int64_t dts() const { return pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts; }
    AVRational timeBase() const { return in->streams[index]->time_base; }
};

} // namespace

// `video` and `to` must be different files, because `to` is deleted before the video is opened.
void attachSound(const std::vector<float>& left, const std::vector<float>& right,
                 const std::filesystem::path& video, const std::filesystem::path& to)
{
    const std::filesystem::path soundPath = to.string() + ".audio.m4a";
    std::error_code ignored;
    std::filesystem::remove(to, ignored);
    std::filesystem::remove(soundPath, ignored);

    // The sound file: AAC in an MPEG-4 audio container.
    {
        FilmSettings s;
        s.sound = true;
        s.container = "ipod";
        auto writer = FilmWriter::create(soundPath, s);
        writer->appendSound(left.data(), right.data(), int(std::min(left.size(), right.size())));
        if (writer->finish() != FilmWriter::Status::completed)
            throw FilmError(fmt::format("no se pudo escribir {}: {}", soundPath.string(), writer->error()));
    }

    quietFfmpegLog();
    Input vin = openInput(video);
    Input ain = openInput(soundPath);
    const int vi = firstStream(vin.get(), AVMEDIA_TYPE_VIDEO, video);
    const int ai = firstStream(ain.get(), AVMEDIA_TYPE_AUDIO, soundPath);
    const AVRational vtb = vin->streams[vi]->time_base;
    const AVRational atb = ain->streams[ai]->time_base;
    const std::int64_t videoEnd = durationOf(vin.get(), vi);
    const std::int64_t soundEnd = durationOf(ain.get(), ai);
    // The sound runs to the shorter of the two durations (the video's when they are equal).
    const bool cutSound = av_compare_ts(soundEnd, atb, videoEnd, vtb) >= 0;
    // Kept in the sound's time base so the loop can compare it with packet times directly: a video
    // end of 128000 at 1/12800 (10 s) becomes 480000 at 1/48000.
    const std::int64_t soundLimit = cutSound ? av_rescale_q(videoEnd, vtb, atb) : soundEnd;

    AVFormatContext* raw = nullptr;
    const std::string url = ffmpegFileUrl(to);
    int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", url.c_str());
    if (rc < 0 || !raw)
        throw KorvelError(4);
    Output out(raw);
    auto addStream = [&](AVFormatContext* in, int index) {
        AVStream* st = avformat_new_stream(out.get(), nullptr);
        avcodec_parameters_copy(st->codecpar, in->streams[index]->codecpar);
        // The source container's tag may not be valid in MP4; zero lets the muxer choose its own.
        st->codecpar->codec_tag = 0;
        st->time_base = in->streams[index]->time_base;
        st->avg_frame_rate = in->streams[index]->avg_frame_rate;
        return st;
    };
    Source sources[2] = { { vin.get(), vi, addStream(vin.get(), vi) }, { ain.get(), ai, addStream(ain.get(), ai) } };

    AVDictionary* protocols = nullptr;
    av_dict_set(&protocols, "protocol_whitelist", "file", 0);
    rc = avio_open2(&out->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &protocols);
    av_dict_free(&protocols);
    if (rc < 0)
        throw FilmError(fmt::format("no se pudo crear {}: {}", to.string(), avError(rc)));
    rc = avformat_write_header(out.get(), nullptr);
    bool ok = rc >= 0;

    for (auto& s : sources)
        s.advance();
    // Packets go out in decoding order across both tracks, so the muxer never has to hold one
    // track back while the other is read to its end.
    while (ok) {
        Source* next = nullptr;
        for (auto& s : sources) {
            if (!s.has)
                continue;
            // A packet is judged by its start and kept whole, so the sound may pass the cut by
            // less than one packet. With a limit of 48000 and packets of 1024, the one at 47104
            // goes out and the one at 48128 is dropped.
            if (&s == &sources[1] && s.pkt->pts != AV_NOPTS_VALUE && s.pkt->pts >= soundLimit) {
                s.has = false; // the rest of the sound lies past the cut
                continue;
            }
            // The comparison allows for different time bases: sound at 1024/48000 (21 ms) goes
            // before video at 512/12800 (40 ms). On a tie the video goes first.
            if (!next || av_compare_ts(s.dts(), s.timeBase(), next->dts(), next->timeBase()) < 0)
                next = &s;
        }
        if (!next)
            break;
        next->pkt->stream_index = next->out->index;
        // The output time base is read here, after the header, because avformat_write_header may
        // replace the one set in addStream.
        av_packet_rescale_ts(next->pkt.get(), next->timeBase(), next->out->time_base);
        next->pkt->pos = -1;
        ok = av_interleaved_write_frame(out.get(), next->pkt.get()) >= 0;
        next->advance();
    }
    if (ok)
        ok = av_write_trailer(out.get()) >= 0;
    if (out->pb) {
        // A write error may show only when the buffer is flushed. Below, avio_closep stands before
        // `ok` so that the file is closed even after an earlier failure.
        avio_flush(out->pb);
        ok = ok && out->pb->error >= 0;
        ok = avio_closep(&out->pb) >= 0 && ok;
    }
    if (!ok)
        throw KorvelError(4);

    // Reached only once the trailer and the close have succeeded, so a failed run keeps the source
    // video.
    std::filesystem::remove(video, ignored);
    std::filesystem::remove(soundPath, ignored);
}

} // namespace korvel::ThanksVideo
