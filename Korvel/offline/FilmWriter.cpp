/*
 * Encodes BGRA pictures and stereo float sound into a film through FFmpeg, on a worker thread of
 * its own. The factory sets up the encoders, the container and its header, then starts the worker;
 * the append calls only put jobs into a queue, which the worker encodes in order. Finishing lets
 * the queue run empty and joins the worker before it flushes the encoders and writes the trailer,
 * so the FFmpeg objects have one user at a time and need no lock. The first error is kept in the
 * status; jobs after it are discarded, and finishing reports it.
 */
#include "Korvel/offline/FilmWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <system_error>
#include <vector>

namespace korvel {

namespace {

// x264's speed preset: the film recipe fixes only the average bit rate, so the fastest preset that
// still spends it well keeps the headless run at real time on a software renderer.
constexpr const char* x264Preset = "veryfast";

} // namespace

// The explicit protocol keeps FFmpeg from reading a name such as "a:b.mp4" as a URL of protocol
// "a".
std::string ffmpegFileUrl(const std::filesystem::path& path) { return "file:" + path.string(); }

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The log level belongs to the whole process, so it is set once however many films are made.
void quietFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// The lock covers the queue, its counters, the status and the error. The FFmpeg objects and the
// pending sound are used without it: by create() before the worker starts, by the worker while it
// runs, and by finish() after the join.
struct FilmWriter::Impl {
    FilmSettings settings;
    int width = 0, height = 0;

    // Shared between the caller's thread and the worker, under `lock`.
    mutable std::mutex lock;
    std::condition_variable wake;     // work queued, or closing
    struct Job {
        std::vector<std::uint8_t> pixels; // a frame, or empty for sound
        std::size_t stride = 0;
        std::int64_t index = 0;
        std::vector<float> left, right;
    };
    std::deque<Job> jobs;
    // Pictures waiting or being encoded. Sound jobs are not counted, so they do not hold ready()
    // back.
    std::size_t framesQueued = 0;
    bool closing = false;
    Status status = Status::writing;
    std::string error;
    std::thread worker;

    AVFormatContext* oc = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    bool headerWritten = false;
    // Used without the lock, so finish() and the destructor must not run at the same time.
    bool finished = false;

    // Sound not yet encoded (less than one encoder frame), per channel.
    std::vector<float> pendingL, pendingR;
    std::int64_t soundPts = 0; // samples handed to the encoder so far

    // Also cleans up when create() throws halfway: the pointers start out null and the FFmpeg free
    // functions accept that. The worker has to be joined first, since it uses what is freed below.
    ~Impl()
    {
        stopWorker(true);
        sws_freeContext(sws);
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        av_packet_free(&pkt);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        if (oc) {
            // Still open only if finish() didn't run; avio_closep() leaves the pointer null.
            if (oc->pb)
                avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    // Only the first error is kept, because later ones usually follow from it. The result is false
    // so that callers can report and return in one statement.
    bool fail(std::string what)
    {
        std::lock_guard g(lock);
        if (status == Status::writing) {
            status = Status::failed;
            error = std::move(what);
        }
        return false;
    }
    bool writing() const
    {
        std::lock_guard g(lock);
        return status == Status::writing;
    }

    void startWorker()
    {
        worker = std::thread([this] { work(); });
    }
    // Ends the worker once the queue is empty (or at once, dropping the queue).
    void stopWorker(bool dropQueue)
    {
        {
            std::lock_guard g(lock);
            // Set under the lock, so the worker can't check the condition, miss the change and
            // then sleep through the notification.
            closing = true;
            if (dropQueue)
                jobs.clear();
        }
        wake.notify_all();
        // A second call finds nothing to join, as when the destructor runs after finish().
        if (worker.joinable())
            worker.join();
    }
    void queue(Job job)
    {
        {
            std::lock_guard g(lock);
            // Counted in the same locked step as the push, so ready() sees the picture at once.
            if (!job.pixels.empty())
                ++framesQueued;
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock g(lock);
                wake.wait(g, [&] { return closing || !jobs.empty(); });
                // The wait ends with an empty queue only when closing, so jobs still queued are
                // worked off before the thread leaves.
                if (jobs.empty())
                    return;
                // Moved out so that the encoding runs without the lock and callers can go on
                // queueing meanwhile.
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // After an error the jobs are still taken out, just not encoded. The count below keeps
            // falling, and callers waiting on ready() get through.
            if (writing()) {
                if (!job.pixels.empty())
                    encodePicture(job.pixels.data(), job.stride, job.index);
                else
                    encodeSound(job.left, job.right);
            }
            // Lowered after the encoding, so the picture in work still counts towards the limit.
            if (!job.pixels.empty()) {
                std::lock_guard g(lock);
                --framesQueued;
            }
        }
    }

    bool encodePicture(const std::uint8_t* bgra, std::size_t bytesPerRow, std::int64_t frameIndex)
    {
        // The encoder may still hold a reference to the previous picture in this buffer. This
        // gives the frame a fresh buffer in that case, so that picture isn't overwritten.
        if (av_frame_make_writable(vframe) < 0)
            return fail("picture frame");
        const std::uint8_t* src[1] = { bgra };
        const int stride[1] = { int(bytesPerRow) };
        sws_scale(sws, src, stride, 0, height, vframe->data, vframe->linesize);
        // The index is the time, in units of one frame: 90 means 1.5 s at 60 frames per second.
        // Indices have to rise from picture to picture.
        vframe->pts = frameIndex;
        return encode(venc, vst, vframe);
    }
    bool encodeSound(const std::vector<float>& left, const std::vector<float>& right)
    {
        pendingL.insert(pendingL.end(), left.begin(), left.end());
        pendingR.insert(pendingR.end(), right.begin(), right.end());
        return encodeSound(false);
    }

    // Sends one frame (or the flush, with null) and writes every packet the encoder gives back.
    bool encode(AVCodecContext* enc, AVStream* st, AVFrame* frame)
    {
        // One frame in may give no packet or several, as the encoder holds pictures back to
        // reorder them. Hence the loop that follows.
        int rc = avcodec_send_frame(enc, frame);
        if (rc < 0)
            return fail(avError(rc));
        for (;;) {
            rc = avcodec_receive_packet(enc, pkt);
            // EAGAIN means that the encoder wants more input, EOF that a flush has drained it.
            // Both are the normal end.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail(avError(rc));
            if (enc == venc)
                pkt->duration = 1; // one frame, in the encoder's 1/60 s
            // The muxer may have chosen another time unit when the header was written. If it took
            // 1/15360 s, picture 60 becomes 15360.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            // Takes over the packet's data and leaves `pkt` blank, so the same packet can be used
            // again without an unref.
            rc = av_interleaved_write_frame(oc, pkt);
            if (rc < 0)
                return fail(avError(rc));
        }
    }

    // AAC takes fixed blocks, usually of 1024 samples, so the rest waits for more sound. After two
    // pieces of 800 there are 1600: one block goes out and 576 stay. With `last` the remainder
    // goes out as a short block. Both channels must be equally long, since only the left one is
    // measured.
    bool encodeSound(bool last)
    {
        const int n = aenc->frame_size > 0 ? aenc->frame_size : 1024;
        std::size_t at = 0;
        while (pendingL.size() - at >= std::size_t(n) || (last && pendingL.size() > at)) {
            const int count = int(std::min<std::size_t>(std::size_t(n), pendingL.size() - at));
            if (av_frame_make_writable(aframe) < 0)
                return fail("sound frame");
            aframe->nb_samples = count;
            // The sample format is planar: each channel has its own plane, left in 0 and right in
            // 1.
            std::copy_n(pendingL.data() + at, count, reinterpret_cast<float*>(aframe->data[0]));
            std::copy_n(pendingR.data() + at, count, reinterpret_cast<float*>(aframe->data[1]));
            // Time is counted in samples, which is the encoder's time base, so sound jobs follow
            // each other without gaps.
            aframe->pts = soundPts;
            soundPts += count;
            at += std::size_t(count);
            if (!encode(aenc, ast, aframe))
                return false;
        }
        // Removed once after the loop, which spares moving the remaining samples for every block.
        pendingL.erase(pendingL.begin(), pendingL.begin() + std::ptrdiff_t(at));
        pendingR.erase(pendingR.begin(), pendingR.begin() + std::ptrdiff_t(at));
        return true;
    }
};

// Throws FilmError when anything can't be set up; the half-built Impl then frees what it already
// holds.
std::unique_ptr<FilmWriter> FilmWriter::create(const std::filesystem::path& path, const FilmSettings& settings)
{
    quietFfmpegLog();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);

    auto m = std::make_unique<Impl>();
    m->settings = settings;
    // YUV420P stores colour at half the width and height, so the encoder needs even sizes. The
    // film's size may therefore differ from the settings.
    m->width = evenDown(settings.width);
    m->height = evenDown(settings.height);
    // One positive dimension is enough to ask for pictures, so 1920×0 is refused below instead of
    // giving a film with sound only.
    const bool video = settings.width > 0 || settings.height > 0;
    auto refuse = [&](const std::string& what) {
        return FilmError(fmt::format("no se pudo crear la película {}: {}", path.string(), what));
    };
    if (video && (m->width < 2 || m->height < 2))
        throw refuse(fmt::format("tamaño {}×{}", settings.width, settings.height));

    const std::string url = ffmpegFileUrl(path);
    // The muxer is chosen by the container name, not by the path's extension.
    int rc = avformat_alloc_output_context2(&m->oc, nullptr, settings.container.c_str(), url.c_str());
    if (rc < 0 || !m->oc)
        throw refuse(avError(rc));
    m->pkt = av_packet_alloc();

    if (video) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            throw refuse("no hay codificador H.264 (libx264)");
        m->venc = avcodec_alloc_context3(codec);
        m->venc->width = m->width;
        m->venc->height = m->height;
        m->venc->time_base = { 1, framesPerSecond };
        m->venc->framerate = { framesPerSecond, 1 };
        m->venc->pix_fmt = AV_PIX_FMT_YUV420P;
        m->venc->bit_rate = settings.bitRate;
        m->venc->color_range = AVCOL_RANGE_MPEG;
        if (settings.bt709) {
            m->venc->color_primaries = AVCOL_PRI_BT709;
            m->venc->color_trc = AVCOL_TRC_BT709;
            m->venc->colorspace = AVCOL_SPC_BT709;
        }
        // Such containers keep the codec's setup data in the file header instead of the stream.
        // The encoder has to know before it is opened.
        if (m->oc->oformat->flags & AVFMT_GLOBALHEADER)
            m->venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(m->venc->priv_data, "preset", x264Preset, 0);
        rc = avcodec_open2(m->venc, codec, nullptr);
        if (rc < 0)
            throw refuse(avError(rc));
        m->vst = avformat_new_stream(m->oc, nullptr);
        m->vst->time_base = m->venc->time_base;
        m->vst->avg_frame_rate = m->venc->framerate;
        // Copied after opening, because the encoder fills in its setup data only then.
        avcodec_parameters_from_context(m->vst->codecpar, m->venc);

        m->vframe = av_frame_alloc();
        m->vframe->format = AV_PIX_FMT_YUV420P;
        m->vframe->width = m->width;
        m->vframe->height = m->height;
        if (av_frame_get_buffer(m->vframe, 0) < 0)
            throw refuse("memoria de imagen");
        // Input and output have the same size, so this only converts the pixel format.
        m->sws = sws_getContext(m->width, m->height, AV_PIX_FMT_BGRA, m->width, m->height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        if (!m->sws)
            throw refuse("conversión de color");
        // Full-range RGB in, limited-range YUV out, with the matrix the tags promise.
        const int* matrix = sws_getCoefficients(settings.bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        sws_setColorspaceDetails(m->sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, matrix, 0, 0, 1 << 16, 1 << 16);
    }

    if (settings.sound) {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            throw refuse("no hay codificador AAC");
        m->aenc = avcodec_alloc_context3(codec);
        m->aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m->aenc->sample_rate = sampleRate;
        av_channel_layout_default(&m->aenc->ch_layout, 2);
        m->aenc->bit_rate = soundBitRate;
        m->aenc->time_base = { 1, sampleRate };
        if (m->oc->oformat->flags & AVFMT_GLOBALHEADER)
            m->aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Perceptual noise substitution would have the player make up noise bands (the hiss, the
        // roar) on its own for each channel, so identical channels would play back different.
        av_opt_set_int(m->aenc->priv_data, "aac_pns", 0, 0);
        rc = avcodec_open2(m->aenc, codec, nullptr);
        if (rc < 0)
            throw refuse(avError(rc));
        m->ast = avformat_new_stream(m->oc, nullptr);
        m->ast->time_base = m->aenc->time_base;
        avcodec_parameters_from_context(m->ast->codecpar, m->aenc);

        m->aframe = av_frame_alloc();
        m->aframe->format = AV_SAMPLE_FMT_FLTP;
        m->aframe->sample_rate = sampleRate;
        av_channel_layout_copy(&m->aframe->ch_layout, &m->aenc->ch_layout);
        // The same fallback as in encodeSound(), so that the buffer holds a full block.
        m->aframe->nb_samples = m->aenc->frame_size > 0 ? m->aenc->frame_size : 1024;
        if (av_frame_get_buffer(m->aframe, 0) < 0)
            throw refuse("memoria de sonido");
    }

    // Limits FFmpeg to local files for this output.
    AVDictionary* protocols = nullptr;
    av_dict_set(&protocols, "protocol_whitelist", "file", 0);
    // Opened only after the encoders are ready, so a refusal up to here leaves no empty file
    // behind.
    rc = avio_open2(&m->oc->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &protocols);
    av_dict_free(&protocols);
    if (rc < 0)
        throw refuse(avError(rc));
    rc = avformat_write_header(m->oc, nullptr);
    if (rc < 0)
        throw refuse(avError(rc));
    m->headerWritten = true;
    // Comes last, since the worker uses everything set up above without the lock.
    m->startWorker();
    return std::unique_ptr<FilmWriter>(new FilmWriter(std::move(m)));
}

FilmWriter::FilmWriter(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

// Without a finish() the film is given up: queued jobs are dropped and no trailer is written. What
// has already been written stays on disk.
FilmWriter::~FilmWriter()
{
    if (m && !m->finished) {
        m->stopWorker(true);
        std::lock_guard g(m->lock);
        if (m->status == Status::writing)
            m->status = Status::cancelled;
    }
}

int FilmWriter::width() const { return m->width; }
int FilmWriter::height() const { return m->height; }

// Refused when the film has no pictures, has ended or has failed. Empty pixels are refused too,
// because the worker would take such a job for sound.
bool FilmWriter::appendFrame(std::vector<std::uint8_t> bgra, std::size_t bytesPerRow, std::int64_t frameIndex)
{
    if (!m->venc || !m->writing() || bgra.empty())
        return false;
    Impl::Job job;
    job.pixels = std::move(bgra);
    job.stride = bytesPerRow;
    job.index = frameIndex;
    m->queue(std::move(job));
    return true;
}

// Copies `bytesPerRow` times the film's height, so the source must hold that much: 7680 · 1080 =
// 8,294,400 bytes at full HD. The caller may reuse its buffer as soon as this returns.
bool FilmWriter::appendFrame(const std::uint8_t* bgra, std::size_t bytesPerRow, std::int64_t frameIndex)
{
    return appendFrame(std::vector<std::uint8_t>(bgra, bgra + bytesPerRow * std::size_t(m->height)), bytesPerRow,
                       frameIndex);
}

// The limit is not enforced by appendFrame(). Callers have to wait for this themselves, or the
// queue grows with every uncompressed picture.
bool FilmWriter::ready() const
{
    std::lock_guard g(m->lock);
    return m->framesQueued < queueLimit;
}

// `frames` counts left and right pairs, so the source holds twice as many floats.
bool FilmWriter::appendSound(const float* interleaved, int frames)
{
    if (!m->aenc || !m->writing())
        return false;
    Impl::Job job;
    job.left.resize(std::size_t(frames));
    job.right.resize(std::size_t(frames));
    for (int i = 0; i < frames; ++i) {
        job.left[std::size_t(i)] = interleaved[2 * i];
        job.right[std::size_t(i)] = interleaved[2 * i + 1];
    }
    m->queue(std::move(job));
    return true;
}

// `frames` is the length of each channel. Both pointers may be the same, as the samples are
// copied.
bool FilmWriter::appendSound(const float* left, const float* right, int frames)
{
    if (!m->aenc || !m->writing())
        return false;
    Impl::Job job;
    job.left.assign(left, left + frames);
    job.right.assign(right, right + frames);
    m->queue(std::move(job));
    return true;
}

// A repeated call only returns the status reached before.
FilmWriter::Status FilmWriter::finish()
{
    if (m->finished)
        return status();
    m->finished = true;
    // From here on this thread is the only user of the encoders.
    m->stopWorker(false);
    if (m->writing()) {
        bool ok = true;
        if (m->venc)
            ok = m->encode(m->venc, m->vst, nullptr);
        // The remaining sound has to go in before the flush, as an encoder takes no more frames
        // after a null one.
        if (ok && m->aenc)
            ok = m->encodeSound(true) && m->encode(m->aenc, m->ast, nullptr);
        if (ok) {
            // The MP4 family writes its index here, and players need it to find the pictures and
            // sound.
            int rc = av_write_trailer(m->oc);
            if (rc < 0)
                m->fail(avError(rc));
        }
    }
    if (m->oc->pb) {
        // Buffered data may fail only now, for instance on a full disk. The error is read before
        // closing, which frees the context, and the file is closed after an earlier failure too.
        avio_flush(m->oc->pb);
        int err = m->oc->pb->error;
        int rc = avio_closep(&m->oc->pb);
        if (err < 0)
            m->fail(avError(err));
        else if (rc < 0)
            m->fail(avError(rc));
    }
    std::lock_guard g(m->lock);
    // Reached as `writing` only if no step failed, so a failure is never overwritten.
    if (m->status == Status::writing)
        m->status = Status::completed;
    return m->status;
}

FilmWriter::Status FilmWriter::status() const
{
    std::lock_guard g(m->lock);
    return m->status;
}

std::string FilmWriter::error() const
{
    std::lock_guard g(m->lock);
    return m->error;
}

} // namespace korvel
