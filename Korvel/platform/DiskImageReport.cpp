/*
 * Moves the list of attached disk images between the kernel's files, a property list and the
 * program's own records. On the producing side scan() collects loop devices with their mounts and
 * build() turns them into XML. On the reading side mounted() runs the tool and hands its output to
 * parse(), which must agree with build() on the key names. mounted() also calls scan() directly to
 * avoid starting the tool for nothing. volumeName() stands apart and finds a label by comparing
 * device numbers.
 */
#include "Korvel/platform/DiskImageReport.h"

#include "Korvel/core/Process.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace korvel::DiskImageReport {

namespace fs = std::filesystem;

namespace {

// A file that opens but is empty gives an empty string, not nullopt, so callers that need content
// must test for both.
std::optional<std::string> readLine(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::string line;
    std::getline(in, line);
    return line;
}

// Unescapes the octal escapes (\040 for a blank) that mountinfo uses in paths.
std::string unescapeMountPath(const std::string& s)
{
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // All three digits must be present; a backslash without them is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

// Mount points by device number ("major:minor"), in mountinfo order.
std::multimap<std::string, std::string> mountsByDevice(const fs::path& mountinfo)
{
    // A device can be mounted in several places, hence the multimap. Equal keys keep their
    // insertion order, which is what preserves the mountinfo order.
    std::multimap<std::string, std::string> out;
    std::ifstream in(mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        // Unescaping waits until the line is split; done earlier, a blank inside a path would end
        // the field too soon.
        out.emplace(device, unescapeMountPath(mountPoint));
    }
    return out;
}

// Skips the four letters of "loop": "loop12" gives 12. Plain "loop", or a number too large for
// int, makes stoi throw and gives -1, which scan() uses to pass over the entry.
int loopNumber(const std::string& name)
{
    try {
        return std::stoi(name.substr(4));
    } catch (...) {
        return -1;
    }
}

using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// Accepts null, so the result of a dictionary lookup can be passed in unchecked. The node stays
// owned by its tree.
std::optional<std::string> textOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return std::nullopt;
    std::string out = value;
    std::free(value); // libplist hands out malloc'd strings
    return out;
}

// A mount point as a folder path without a trailing "/", so that its last component is the
// volume's folder name ("/media/u/Instalar/" names the folder "Instalar").
fs::path folderPath(const std::string& text)
{
    fs::path p(text);
    // The has_relative_path test stops at "/", which is its own parent and would otherwise loop
    // forever.
    while (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

} // namespace

std::vector<Image> scan(const fs::path& sysBlock, const fs::path& mountinfo)
{
    std::vector<std::pair<int, fs::path>> loops;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysBlock, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("loop", 0) != 0 || loopNumber(name) < 0)
            continue;
        loops.emplace_back(loopNumber(name), entry.path());
    }
    // Sorting by number puts loop2 before loop10, which sorting by name would not.
    std::sort(loops.begin(), loops.end());
    const auto mounts = mountsByDevice(mountinfo);

    std::vector<Image> images;
    for (const auto& [number, dir] : loops) {
        // The kernel shows backing_file only while an image is attached, so idle loop devices drop
        // out here.
        auto backing = readLine(dir / "loop" / "backing_file");
        if (!backing || backing->empty())
            continue;
        std::string path = *backing;
        static const std::string deleted = " (deleted)";
        // The kernel adds this suffix once the image file has been unlinked. "/u/a.iso (deleted)"
        // has 18 characters and is cut by 10 to "/u/a.iso".
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        Image image;
        image.imagePath = path;
        // A missing ro file counts as "0", so the image is reported as writeable.
        image.writeable = readLine(dir / "ro").value_or("0") != "1";

        // The whole device first, then its partitions (loop0p1, …), each once per mount.
        std::vector<std::pair<std::string, fs::path>> devices { { dir.filename().string(), dir } };
        std::vector<std::pair<std::string, fs::path>> parts;
        for (const auto& sub : fs::directory_iterator(dir, ec)) {
            std::string n = sub.path().filename().string();
            if (n.rfind(dir.filename().string() + "p", 0) == 0 && fs::exists(sub.path() / "dev"))
                parts.emplace_back(n, sub.path());
        }
        // Partitions sort as text among themselves, so loop0p10 precedes loop0p2. The whole device
        // stays first because they are appended after it.
        std::sort(parts.begin(), parts.end());
        devices.insert(devices.end(), parts.begin(), parts.end());
        for (const auto& [name, devDir] : devices) {
            std::string devEntry = "/dev/" + name;
            // This has the "major:minor" form of the mount table's keys, such as "7:0". If the
            // file cannot be read the empty string matches no key, and the device is listed as not
            // mounted.
            std::string number = readLine(devDir / "dev").value_or("");
            auto [from, to] = mounts.equal_range(number);
            if (from == to) {
                // An unmounted device is still listed, because parse() drops an image that has no
                // device entry at all.
                image.entities.push_back({ devEntry, std::nullopt });
                continue;
            }
            for (auto it = from; it != to; ++it)
                image.entities.push_back({ devEntry, it->second });
        }
        images.push_back(std::move(image));
    }
    return images;
}

// Setting an item in a dictionary or appending it to an array hands it to that container. Freeing
// the root therefore frees the whole tree, and no child may be freed separately.
std::string build(const std::vector<Image>& images)
{
    plist_t root = plist_new_dict();
    plist_t list = plist_new_array();
    for (const auto& image : images) {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "image-path", plist_new_string(image.imagePath.c_str()));
        plist_dict_set_item(dict, "writeable", plist_new_bool(image.writeable ? 1 : 0));
        plist_t entities = plist_new_array();
        for (const auto& e : image.entities) {
            plist_t ed = plist_new_dict();
            plist_dict_set_item(ed, "dev-entry", plist_new_string(e.devEntry.c_str()));
            // An unmounted entity leaves the key out, and parse() then adds no mount point for it.
            if (e.mountPoint)
                plist_dict_set_item(ed, "mount-point", plist_new_string(e.mountPoint->c_str()));
            plist_array_append_item(entities, ed);
        }
        plist_dict_set_item(dict, "system-entities", entities);
        plist_array_append_item(list, dict);
    }
    plist_dict_set_item(root, "images", list);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // If no XML was produced the result is an empty string, which parse() reads as no images.
    std::string out = xml ? std::string(xml, length) : std::string();
    if (xml)
        plist_to_xml_free(xml);
    plist_free(root);
    return out;
}

std::vector<FileOps::DiskImage> parse(std::string_view report)
{
    std::vector<FileOps::DiskImage> out;
    // The limit is 64 * 1,048,576 = 67,108,864 bytes, which also keeps the size within the 32 bits
    // it is cast to below.
    if (report.empty() || report.size() > 64u << 20)
        return out;
    plist_t raw = nullptr;
    plist_from_memory(report.data(), static_cast<uint32_t>(report.size()), &raw);
    if (!raw)
        return out;
    // Owns the tree on every return path. The nodes fetched below are borrowed from it, so text
    // and flags are copied out before the function ends.
    PlistPtr root(raw, &plist_free);
    if (plist_get_node_type(raw) != PLIST_DICT)
        return out;
    plist_t images = plist_dict_get_item(raw, "images");
    if (!images || plist_get_node_type(images) != PLIST_ARRAY)
        return out;
    const uint32_t count = plist_array_get_size(images);
    // Checked in a pass of its own: one entry that is not a dictionary rejects the whole report,
    // whereas a defect inside an image's dictionary skips just that image.
    for (uint32_t i = 0; i < count; ++i)
        if (plist_get_node_type(plist_array_get_item(images, i)) != PLIST_DICT)
            return {};
    for (uint32_t i = 0; i < count; ++i) {
        plist_t dict = plist_array_get_item(images, i);
        auto path = textOf(plist_dict_get_item(dict, "image-path"));
        if (!path)
            continue;
        plist_t entities = plist_dict_get_item(dict, "system-entities");
        if (!entities || plist_get_node_type(entities) != PLIST_ARRAY)
            continue;
        const uint32_t n = plist_array_get_size(entities);
        bool allDicts = true;
        for (uint32_t k = 0; k < n; ++k)
            allDicts = allDicts && plist_get_node_type(plist_array_get_item(entities, k)) == PLIST_DICT;
        if (!allDicts)
            continue;
        FileOps::DiskImage image;
        image.image = fs::path(*path).lexically_normal();
        std::optional<std::string> device;
        for (uint32_t k = 0; k < n; ++k) {
            plist_t entity = plist_array_get_item(entities, k);
            if (auto dev = textOf(plist_dict_get_item(entity, "dev-entry")))
                if (!device || dev->size() < device->size())
                    device = dev;
            if (auto mount = textOf(plist_dict_get_item(entity, "mount-point")))
                image.mountPoints.push_back(folderPath(*mount));
        }
        if (!device)
            continue;
        image.device = *device;
        plist_t writeable = plist_dict_get_item(dict, "writeable");
        image.writable = true;
        // Only a Boolean false makes the image read-only; a missing key or a value of another type
        // leaves it writable.
        if (writeable && plist_get_node_type(writeable) == PLIST_BOOLEAN) {
            uint8_t value = 1;
            plist_get_bool_val(writeable, &value);
            image.writable = value != 0;
        }
        out.push_back(std::move(image));
    }
    return out;
}

// An empty variable counts as unset. When the executable's folder is unknown, the bare tool name
// is returned without a folder.
fs::path toolPath()
{
    if (const char* tool = std::getenv(toolVariable); tool && *tool)
        return tool;
    const fs::path folder = executableFolder();
    return folder.empty() ? fs::path("plumeta-diskimage") : folder / "plumeta-diskimage";
}

std::vector<FileOps::DiskImage> mounted()
{
    // The tool reports the attached loop devices; with none attached its report is empty, and
    // nobody need wait for it to start. Another tool named in the environment is always asked.
    const char* other = std::getenv(toolVariable);
    if (!(other && *other) && scan().empty())
        return {};
    ProcessOptions options;
    options.timeout = std::chrono::seconds(30);
    ProcessResult result = runProcess(toolPath(), { "info", "-plist" }, options);
    // A failed run gives the same empty list as having no images, so callers cannot tell the two
    // apart.
    if (!result.succeeded())
        return {};
    return parse(result.out);
}

// Compares the device that holds mountPoint (st_dev) with the device each label entry stands for
// (st_rdev). Any folder inside the volume would give the same label, so the caller must pass the
// actual mount point.
std::optional<std::string> volumeName(const fs::path& mountPoint)
{
    struct stat st {};
    if (::stat(mountPoint.c_str(), &st) != 0)
        return std::nullopt;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/disk/by-label", ec)) {
        struct stat dev {};
        // stat follows the symbolic links in by-label, so dev describes the block device and not
        // the link.
        if (::stat(entry.path().c_str(), &dev) == 0 && S_ISBLK(dev.st_mode) && dev.st_rdev == st.st_dev) {
            // udev writes unsafe characters of a label as \xNN.
            std::string raw = entry.path().filename().string(), label;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(raw[i + 2]))
                    && std::isxdigit(static_cast<unsigned char>(raw[i + 3]))) {
                    // "My\x20Disk" becomes "My Disk": hex 20 is 32, a blank. Both digits were
                    // checked above, so stoi cannot throw, and i += 3 plus the loop's own step
                    // passes the four characters.
                    label += static_cast<char>(std::stoi(raw.substr(i + 2, 2), nullptr, 16));
                    i += 3;
                } else {
                    label += raw[i];
                }
            }
            return label;
        }
    }
    return std::nullopt;
}

} // namespace korvel::DiskImageReport
