/*
 * Runs the file-system, loop and mount tools as child processes and turns their results into exit
 * statuses. create builds the image under a temporary name beside the target and moves it into
 * place last. attach first looks for the file among the images DiskImageReport::scan lists, then
 * goes by losetup and mount or by udisksctl, giving up the loop device again if mounting fails.
 * detach works the other way round: volumes first, then the loop device, then a wait on fresh
 * scans. Nothing is remembered between calls, so a scan is what ties a detach to an earlier
 * attach.
 */
#include "Korvel/platform/DiskImageVerbs.h"

#include "Korvel/core/Process.h"
#include "Korvel/core/SafeMove.h"
#include "Korvel/platform/DiskImageReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

namespace korvel::DiskImageVerbs {

namespace fs = std::filesystem;

namespace {

// What detach returns for a failed unmount, a failed release or an expired wait, whatever the
// tool's own status was.
constexpr int kInUse = 16;
// How long a detach waits for the kernel to let go of a loop device that was still open.
constexpr int kReleaseWaitMs = 5000;

// Hands back the status so that a caller can report and leave in one statement; the verbs pass 2
// for an unknown option or missing create arguments.
int fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "plumeta-diskimage: %s\n", message.c_str());
    return status;
}

// The administration tools live in the sbin folders, which a user's PATH often lacks.
ProcessOptions withSbin()
{
    const char* path = std::getenv("PATH");
    // The sbin folders go last, so folders already in PATH keep their precedence.
    std::string value = std::string(path && *path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    ProcessOptions options;
    options.environment.emplace_back("PATH", value);
    return options;
}

ProcessResult run(const std::string& program, const std::vector<std::string>& args)
{
    return runProcess(program, args, withSbin());
}

std::string firstLine(const std::string& s)
{
    // Without a newline, end is npos and substr gives the whole string.
    auto end = s.find('\n');
    return s.substr(0, end);
}

// Takes the start error when the program never ran, else the first line of standard error, else
// that of standard output, else the exit status.
std::string why(const ProcessResult& r)
{
    if (!r.started)
        return r.startError;
    std::string text = firstLine(r.err.empty() ? r.out : r.err);
    return text.empty() ? "exit status " + std::to_string(r.exitStatus) : text;
}

bool haveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    // The <= lets the loop see the piece after a trailing colon too. An empty piece makes a
    // candidate without a parent path, which is skipped, so it does not stand for the current
    // folder.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool asRoot()
{
    return ::geteuid() == 0;
}

// ext4's read-only feature (RO_COMPAT_READONLY) in the superblock at byte 1024.
bool carriesReadOnlyFeature(const fs::path& image)
{
    std::ifstream in(image, std::ios::binary);
    // Reaches just past the four-byte field at 0x64; a file too short to fill it counts as not
    // carrying the feature.
    unsigned char sb[0x68] = {};
    in.seekg(1024);
    in.read(reinterpret_cast<char*>(sb), sizeof sb);
    if (in.gcount() != sizeof sb)
        return false;
    const unsigned magic = sb[0x38] | (sb[0x39] << 8);
    // Put together byte by byte, so the host's byte order does not matter. The top byte is widened
    // to unsigned first, as shifting a promoted int by 24 could reach its sign bit.
    const std::uint32_t roCompat = sb[0x64] | (sb[0x65] << 8) | (sb[0x66] << 16) | (static_cast<std::uint32_t>(sb[0x67]) << 24);
    return magic == 0xEF53 && (roCompat & 0x1000u) != 0;
}

std::uint64_t contentBytes(const fs::path& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Charged for each entry besides a file's own size, so that folders, links and many tiny
        // files take room too.
        total += 4096;
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            total += it->file_size(ec);
    }
    return total;
}

// A volume label fits 16 bytes; cut at a character boundary.
std::string labelOf(std::string name)
{
    if (name.size() <= 16)
        return name;
    // If the first byte cut off is a UTF-8 continuation byte, the character began earlier and goes
    // as a whole: 15 ASCII letters and a two-byte character make 17 bytes, name[16] is a
    // continuation, and 15 bytes are kept.
    std::size_t keep = 16;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    name.resize(keep);
    return name;
}

} // namespace

// How many decimal digits start at `at`.
static std::size_t digitsAt(std::string_view text, std::size_t at)
{
    // A position past the end gives 0, so callers may probe beyond the text without checking its
    // length.
    std::size_t n = 0;
    while (at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9')
        ++n;
    return n;
}

// After the digits there may be nothing, or exactly a p and digits up to the end. For
// "/dev/loop3p1" end is 10, the p sits there, one digit runs from 11 to the size 12, and the first
// 10 characters are returned. "/dev/loop3p" and "/dev/loop-control" give none.
std::optional<std::string> loopDevice(const std::string& device)
{
    const std::string_view loop = "/dev/loop";
    if (!device.starts_with(loop))
        return std::nullopt;
    const std::size_t number = digitsAt(device, loop.size());
    if (number == 0)
        return std::nullopt;
    const std::size_t end = loop.size() + number;
    if (end == device.size())
        return device;
    if (device[end] != 'p' || end + 1 + digitsAt(device, end + 1) != device.size() || digitsAt(device, end + 1) == 0)
        return std::nullopt;
    return device.substr(0, end);
}

std::optional<std::string> mappedDevice(const std::string& answer)
{
    // The mark is 4 characters up to the slash and then the 9 of "/dev/loop", hence at + 4 and
    // start + 9. A match without digits is passed over, as the file name in the answer may hold
    // the same words; the closing full stop is no digit and falls away.
    const std::string_view mark = " as /dev/loop";
    for (std::size_t at = answer.find(mark); at != std::string::npos; at = answer.find(mark, at + 1)) {
        const std::size_t start = at + 4;
        const std::size_t number = digitsAt(answer, start + 9);
        if (number > 0)
            return answer.substr(start, 9 + number);
    }
    return std::nullopt;
}

namespace {

// Attach and detach must get the same answer here, because isOurMountFolder and removeMountFolder
// recognise the folder by comparing paths.
fs::path hiddenBase()
{
    if (!asRoot()) {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
            return fs::path(runtime) / "plumeta-diskimage";
    }
    return "/run/plumeta-diskimage";
}

fs::path visibleBase()
{
    const char* user = std::getenv("USER");
    std::string name = user && *user ? user : (asRoot() ? "root" : std::to_string(::getuid()));
    return fs::path("/media") / name;
}

// A fresh, empty folder to mount on: base/name, else "name 2", "name 3", …
std::optional<fs::path> freshMountPoint(const fs::path& base, const std::string& name)
{
    // Twice: the base may go away between its making and the folder's, when another detach finds
    // it empty and removes it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::error_code ec;
        fs::create_directories(base, ec);
        // create_directories leaves the mode to the umask, so the private base is narrowed on each
        // call, before a mount folder is made in it.
        if (base == hiddenBase())
            ::chmod(base.c_str(), 0700);
        for (int n = 1; n < 1000; ++n) {
            fs::path candidate = base / (n == 1 ? name : name + " " + std::to_string(n));
            // mkdir is both the test and the claim: of two attaches after the same name, one gets
            // EEXIST and goes on to the next number.
            if (::mkdir(candidate.c_str(), 0755) == 0)
                return candidate;
            // The base itself is gone, so no other number would help; the outer loop makes it
            // again.
            if (errno == ENOENT)
                break;
            if (errno != EEXIST)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// A mount folder of ours goes when its volume does; the hidden base goes with its last folder, so
// that nothing of a hidden attach is left once it is detached.
void removeMountFolder(const fs::path& folder)
{
    ::rmdir(folder.c_str());
    if (folder.parent_path() == hiddenBase())
        ::rmdir(hiddenBase().c_str()); // fails, harmlessly, while it holds other folders
}

bool isOurMountFolder(const fs::path& p)
{
    // Directly inside one of our bases: one component, not climbing out.
    auto under = [&](const fs::path& base) {
        // With base /media/root, /media/root/Disk gives "Disk" and passes. /media/root gives ".",
        // /media gives ".." and /media/root/a/b has two components, so these fail.
        fs::path rel = p.lexically_normal().lexically_relative(base);
        return std::distance(rel.begin(), rel.end()) == 1 && rel != ".." && rel != ".";
    };
    return under(hiddenBase()) || under(visibleBase());
}

void printAttached(const DiskImageReport::Image& image)
{
    // The tab is printed even without a mount point, so a reader finds two columns on each line.
    for (const auto& e : image.entities)
        std::printf("%s\t%s\n", e.devEntry.c_str(), e.mountPoint ? e.mountPoint->c_str() : "");
}

std::optional<DiskImageReport::Image> attachedImage(const fs::path& file)
{
    for (const auto& image : DiskImageReport::scan()) {
        std::error_code ec;
        // Compares the file itself, not its spelling, so an image attached through another path is
        // found too; a backing file that no longer exists sets ec and does not match.
        if (fs::equivalent(fs::path(image.imagePath), file, ec))
            return image;
    }
    return std::nullopt;
}

// Each failure undoes the steps before it: without a mount folder the loop device is freed, and
// after a failed mount the folder goes first and then the device.
int attachAsRoot(const fs::path& file, bool readOnly, bool hidden, const std::string& label)
{
    std::vector<std::string> args {"--find", "--show"};
    if (readOnly)
        args.push_back("--read-only");
    args.push_back(file.string());
    ProcessResult loop = run("losetup", args);
    if (!loop.succeeded())
        return fail("losetup: " + why(loop));
    // --show makes losetup print which device --find took.
    const std::string device = firstLine(loop.out);

    auto mountPoint = freshMountPoint(hidden ? hiddenBase() : visibleBase(), label.empty() ? "disk" : label);
    if (!mountPoint) {
        run("losetup", {"-d", device});
        return fail("no folder to mount the volume on");
    }
    // nosuid and nodev keep set-user-ID bits and device nodes inside the image from taking effect
    // on this system.
    ProcessResult mounted = run("mount", {"-o", std::string(readOnly ? "ro" : "rw") + ",nosuid,nodev", device, mountPoint->string()});
    if (!mounted.succeeded()) {
        removeMountFolder(*mountPoint);
        run("losetup", {"-d", device});
        return fail("mount: " + why(mounted));
    }
    std::printf("%s\t%s\n", device.c_str(), mountPoint->c_str());
    return 0;
}

int attachThroughUdisks(const fs::path& file, bool readOnly, bool hidden)
{
    std::vector<std::string> args {"loop-setup", "--no-user-interaction", "-f", file.string()};
    if (readOnly)
        args.push_back("-r");
    ProcessResult loop = run("udisksctl", args);
    const auto mapped = loop.succeeded() ? mappedDevice(loop.out) : std::nullopt;
    if (!mapped)
        return fail("udisksctl loop-setup: " + why(loop));
    const std::string device = *mapped;
    // udisks mounts only where it chooses; a hidden attach therefore leaves the volume unmounted.
    if (!hidden) {
        std::vector<std::string> margs {"mount", "--no-user-interaction", "-b", device};
        if (readOnly) {
            margs.push_back("-o");
            margs.push_back("ro");
        }
        ProcessResult mounted = run("udisksctl", margs);
        if (!mounted.succeeded()) {
            // Otherwise the loop device would stay attached after the attach had reported failure.
            run("udisksctl", {"loop-delete", "--no-user-interaction", "-b", device});
            return fail("udisksctl mount: " + why(mounted));
        }
    }
    // Printed from a fresh scan, since udisks chose the mount point; if the scan does not list the
    // image, the device goes out with an empty mount column.
    if (auto image = attachedImage(file))
        printAttached(*image);
    else
        std::printf("%s\t\n", device.c_str());
    return 0;
}

// Whether the loop device still has the image attached.
bool stillBacks(const std::string& device, const std::string& imagePath)
{
    // Path and device must both match: a released loop number can be given to another image, and
    // the same image can be attached again on another device.
    for (const auto& image : DiskImageReport::scan()) {
        if (image.imagePath != imagePath)
            continue;
        for (const auto& e : image.entities) {
            if (e.devEntry == device)
                return true;
        }
    }
    return false;
}

} // namespace

CreateArgs parseCreate(const std::vector<std::string>& args)
{
    CreateArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i past the value, so a value starting with a dash is not read as an option. An
        // option in last place gets an empty string, which replaces the default: a final
        // "-srcfolder" leaves source empty, and create then stops with status 2.
        auto next = [&]() { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (a == "-srcfolder")
            out.source = next();
        else if (a == "-format")
            out.format = next();
        else if (a == "-volname")
            out.volumeName = next();
        else if (a == "-ov")
            out.overwrite = true;
        else if (a == "-quiet")
            continue;
        else if (!a.empty() && a[0] == '-') {
            if (out.unknownOption.empty())
                out.unknownOption = a;
        } else
            out.file = a;
    }
    return out;
}

int create(const std::vector<std::string>& args)
{
    const CreateArgs parsed = parseCreate(args);
    if (!parsed.unknownOption.empty())
        return fail("create: unknown option " + parsed.unknownOption, 2);
    const std::string& src = parsed.source;
    const std::string& format = parsed.format;
    const std::string& volname = parsed.volumeName;
    const std::string& target = parsed.file;
    const bool overwrite = parsed.overwrite;
    std::error_code ec;
    if (target.empty() || src.empty())
        return fail("create: needs -srcfolder FOLDER and an image file", 2);
    if (!fs::is_directory(src, ec))
        return fail("create: no such folder: " + src);
    const fs::path file(target);
    struct stat st {};
    // lstat makes a dangling link count as an existing target too.
    if (::lstat(file.c_str(), &st) == 0 && !overwrite)
        return fail("create: the image file exists already");

    // The temporary file shares the target's folder so that the final rename stays within one file
    // system; a bare file name has no parent path and means the current folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + file.filename().string() + ".plumeta-XXXXXX")).string();
    // Fills in the X's in pattern itself and creates the file, which reserves the name; the tools
    // need only the name, so the descriptor is closed.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fail("create: cannot write in " + folder.string());
    ::close(fd);
    const fs::path temp(pattern);

    // Twice the content plus 4 MiB. A folder holding one file of 10000 bytes counts 14096, which
    // gives 4222496 bytes, rounded up to 4124k; an empty folder gives 4096k.
    const std::uint64_t bytes = std::max<std::uint64_t>(4u << 20, 2 * contentBytes(src) + (4u << 20));
    const std::string kib = std::to_string((bytes + 1023) / 1024) + "k";
    // -d copies the source folder in while the file system is made, so creating needs neither a
    // mount nor root.
    ProcessResult made = run("mke2fs", {"-q", "-F", "-t", "ext4", "-O", "^has_journal", "-L", labelOf(volname), "-d",
                                        src, temp.string(), kib});
    if (!made.succeeded()) {
        fs::remove(temp, ec);
        return fail("create: mke2fs: " + why(made));
    }
    if (format != "UDRW") {
        // Comes after mke2fs has filled the image and before the move, so an image that cannot be
        // sealed never reaches the target name.
        ProcessResult sealed = run("tune2fs", {"-O", "read-only", temp.string()});
        if (!sealed.succeeded()) {
            fs::remove(temp, ec);
            return fail("create: tune2fs: " + why(sealed));
        }
    }
    if (overwrite) {
        if (std::rename(temp.c_str(), file.c_str()) != 0) {
            // Kept before the cleanup, which may change errno.
            int e = errno;
            fs::remove(temp, ec);
            return fail("create: " + std::string(std::strerror(e)));
        }
    } else if (auto moved = safeMove(temp, file); !moved.ok()) {
        fs::remove(temp, ec);
        return fail("create: " + moved.error().message());
    }
    return 0;
}

int attach(const std::vector<std::string>& args)
{
    bool readOnly = false, hidden = false;
    std::string given;
    for (const std::string& a : args) {
        if (a == "-readonly")
            readOnly = true;
        else if (a == "-nobrowse")
            hidden = true;
        else if (a == "-noverify" || a == "-noautofsck" || a == "-quiet")
            continue;
        else if (!a.empty() && a[0] == '-')
            return fail("attach: unknown option " + a, 2);
        else
            given = a;
    }
    std::error_code ec;
    // canonical needs the path to exist, so a missing file and an empty argument end in the same
    // message.
    const fs::path file = fs::canonical(given, ec);
    if (given.empty() || ec || !fs::is_regular_file(file, ec))
        return fail("attach: no such image file: " + given);
    // An image that is attached already is reported as it stands; this call's options do not
    // change it, and no second loop device is made.
    if (auto image = attachedImage(file)) {
        printAttached(*image);
        return 0;
    }
    // Permission bits refuse root nothing, so for root the last test mainly catches a read-only
    // file system.
    readOnly = readOnly || carriesReadOnlyFeature(file) || ::access(file.c_str(), W_OK) != 0;

    std::string label;
    ProcessResult probe = run("e2label", {file.string()});
    if (probe.succeeded())
        label = firstLine(probe.out);
    // The label becomes a folder name under the mount base, where a slash or a dot name would lead
    // elsewhere; once cleared, attachAsRoot uses "disk".
    if (label.find('/') != std::string::npos || label == "." || label == "..")
        label.clear();

    if (asRoot())
        return attachAsRoot(file, readOnly, hidden, label);
    if (haveProgram("udisksctl"))
        return attachThroughUdisks(file, readOnly, hidden);
    return fail("attach: needs udisksctl, or root for losetup and mount");
}

int detach(const std::vector<std::string>& args)
{
    std::string given;
    bool force = false;
    for (const std::string& a : args) {
        if (a == "-force")
            force = true;
        else if (!a.empty() && a[0] == '-')
            return fail("detach: unknown option " + a, 2);
        else
            given = a;
    }
    // A partition name stands for its whole device: "/dev/loop3p1" detaches /dev/loop3 with all
    // its volumes.
    auto device = loopDevice(given);
    if (!device)
        return fail("detach: not an attached disk image: " + given);

    // Copied, because the scan's result ends with the loop while the mount points and image path
    // are needed below.
    std::optional<DiskImageReport::Image> image;
    for (const auto& candidate : DiskImageReport::scan()) {
        for (const auto& e : candidate.entities) {
            if (e.devEntry == *device)
                image = candidate;
        }
    }
    if (!image)
        return fail("detach: not an attached disk image: " + given);

    const bool root = asRoot();
    for (const auto& e : image->entities) {
        if (!e.mountPoint)
            continue;
        ProcessResult un = root ? run("umount", force ? std::vector<std::string> {"-l", *e.mountPoint}
                                                      : std::vector<std::string> {*e.mountPoint})
                                : run("udisksctl", force ? std::vector<std::string> {"unmount", "--no-user-interaction", "--force", "-b", e.devEntry}
                                                         : std::vector<std::string> {"unmount", "--no-user-interaction", "-b", e.devEntry});
        // Stops at the first volume that will not go: those before it stay unmounted, and the loop
        // device stays attached.
        if (!un.succeeded())
            return fail("detach: " + *e.mountPoint + " is in use: " + why(un), kInUse);
        // The folder can go only after its unmount; a mount point outside our bases is left alone.
        if (isOurMountFolder(*e.mountPoint))
            removeMountFolder(*e.mountPoint);
    }
    ProcessResult gone = root ? run("losetup", {"-d", *device})
                              : run("udisksctl", {"loop-delete", "--no-user-interaction", "-b", *device});
    if (!gone.succeeded())
        return fail("detach: " + why(gone), kInUse);
    // The kernel defers the release while anyone still has the device open (a probe right after the
    // unmount): wait until the device no longer backs the image, so that a report taken after the
    // detach does not list it any more. A forced detach lets go lazily and does not wait.
    for (int waited = 0; !force && stillBacks(*device, image->imagePath); waited += 20) {
        // waited adds up the sleeps only: the first check comes without one, and a device still
        // backing the image after 250 sleeps of 20 ms ends in failure.
        if (waited >= kReleaseWaitMs)
            return fail("detach: " + *device + " is still held open", kInUse);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

} // namespace korvel::DiskImageVerbs
