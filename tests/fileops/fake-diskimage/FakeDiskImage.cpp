// A stand-in for plumeta-diskimage that mounts nothing: it keeps the "mounted" images in a state
// file and answers the same verbs, so that the disk-image operations and the self test can run
// anywhere, without loop devices or privileges.
//
//   info [-plist]                                  the report of the images in the state file
//   create [-quiet] -srcfolder DIR -format F -volname NAME [-ov] FILE
//                                                  a small image file (UDRW: writable; others read-only)
//   attach [-readonly] [-nobrowse] [-noverify] [-noautofsck] FILE
//   detach DEVICE [-force]                         fails while the image is marked busy, unless forced
//   busy DEVICE                                    marks an image as in use (tests only)
//
// The state file is $PLUMETA_DISKIMAGE_FAKE_STATE, else $HOME/.local/state/plumeta-diskimage-fake.json.
// With PLUMETA_DISKIMAGE_FAKE_FAIL=1 every verb fails: nothing is reported, created or attached.

#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/platform/DiskImageVerbs.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Every image made by create starts with this line, and attach refuses a file without it. The line
// feed belongs to it, so the fields that follow begin on a line of their own.
const char* const kMagic = "PLUMETA-FAKE-DISK-IMAGE\n";

fs::path stateFile()
{
    // A variable that is set but empty counts as unset, here and for HOME below, where /tmp steps
    // in.
    if (const char* s = std::getenv("PLUMETA_DISKIMAGE_FAKE_STATE"); s && *s)
        return fs::path(s);
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "state" / "plumeta-diskimage-fake.json";
}

json load()
{
    std::ifstream in(stateFile());
    // With exceptions turned off, a missing or malformed file gives a discarded value instead of a
    // throw. That is not an object, so the checks below replace it, and callers can rely on
    // "images" being an array and "next" a whole number.
    json state = json::parse(in, nullptr, false);
    if (!state.is_object())
        state = json::object();
    if (!state.contains("images") || !state["images"].is_array())
        state["images"] = json::array();
    if (!state.contains("next") || !state["next"].is_number_integer())
        state["next"] = 1;
    return state;
}

bool save(const json& state)
{
    fs::path file = stateFile();
    std::error_code ec;
    // An error here is not looked at, because without the folder the temporary file cannot be
    // opened and the write below reports it.
    fs::create_directories(file.parent_path(), ec);
    fs::path temp = file;
    temp += ".tmp";
    {
        // The inner block closes the stream before the rename, so the file that takes the state's
        // name has been written out. Renaming within one folder replaces the old state in one
        // step.
        std::ofstream out(temp, std::ios::trunc);
        out << state.dump(2);
        if (!out)
            return false;
    }
    fs::rename(temp, file, ec);
    return !ec;
}

// The status is handed back so that a verb can end with "return fail(...)". The message goes to
// stderr, which leaves stdout free of anything a caller might parse.
int fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "plumeta-diskimage (fake): %s\n", message.c_str());
    return status;
}

std::string readHead(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than 256 bytes ends the read early, and gcount says how much arrived. One
    // that cannot be opened gives an empty string, which then fails the check for the first line.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

std::string field(const std::string& head, const std::string& key)
{
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        // A match at position 0 only: "format=UDRW" answers "UDRW" for the key "format". A key
        // that is not there gives an empty string.
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

int info()
{
    json state = load();
    std::vector<korvel::DiskImageReport::Image> images;
    for (const json& image : state["images"]) {
        const std::string device = image["device"].get<std::string>();
        // Each image is reported as two entries, like a disk with one partition: /dev/fake1
        // without a mount point and /dev/fake1p1 with it. The keys read here are the ones attach
        // stores.
        images.push_back({ image["path"].get<std::string>(),
                           image["writable"].get<bool>(),
                           { { device, std::nullopt }, { device + "p1", image["mount"].get<std::string>() } } });
    }
    const std::string xml = korvel::DiskImageReport::build(images);
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return 0;
}

int create(const std::vector<std::string>& args)
{
    // Options the real tool refuses are let through here.
    const korvel::DiskImageVerbs::CreateArgs parsed = korvel::DiskImageVerbs::parseCreate(args);
    const std::string& src = parsed.source;
    const std::string& file = parsed.file;
    std::error_code ec;
    if (file.empty() || src.empty() || !fs::is_directory(src, ec))
        return fail("create needs -srcfolder FOLDER and an image file");
    // symlink_status does not follow links, so even a link that points nowhere counts as an
    // existing file.
    if (fs::exists(fs::symlink_status(file, ec)) && !parsed.overwrite)
        return fail("the image file exists already");
    // Opening empties a file that is already there, so this has to come after all the checks.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << kMagic << "format=" << parsed.format << "\nvolname=" << parsed.volumeName << "\n";
    return out ? 0 : fail("the image file could not be written");
}

int attach(const std::vector<std::string>& args)
{
    bool readOnly = false, hidden = false;
    std::string file;
    for (const std::string& a : args) {
        if (a == "-readonly")
            readOnly = true;
        else if (a == "-nobrowse")
            hidden = true;
        else if (!a.empty() && a[0] != '-')
            file = a;
    }
    std::error_code ec;
    // The full path with links resolved is what the state stores, so one image reached by two
    // paths is recognised as the same. A file that does not exist gives an error here.
    fs::path image = fs::canonical(file, ec);
    if (file.empty() || ec)
        return fail("no such image file: " + file);
    const std::string head = readHead(image);
    if (head.rfind(kMagic, 0) != 0)
        return fail("not a disk image: " + file);
    json state = load();
    for (const json& mounted : state["images"]) {
        // An image that is attached already is answered with its first device and mount. Nothing
        // is saved, no number is used up, and the options of this call have no effect.
        if (mounted["path"] == image.string()) {
            std::printf("%s\t%s\n", mounted["device"].get<std::string>().c_str(), mounted["mount"].get<std::string>().c_str());
            return 0;
        }
    }
    const int n = state["next"].get<int>();
    // The number goes up with each attach and does not come down on detach, so a later image does
    // not get the device name of an earlier one.
    state["next"] = n + 1;
    const std::string device = "/dev/fake" + std::to_string(n);
    const std::string volname = field(head, "volname");
    const std::string mount = hidden ? (stateFile().parent_path() / "fake-hidden-mounts" / std::to_string(n)).string()
                                     : "/media/fake/" + volname;
    // Both conditions count: a UDRW image attached with -readonly is not writable, and neither is
    // one of any other format.
    const bool writable = !readOnly && field(head, "format") == "UDRW";
    state["images"].push_back({{"path", image.string()}, {"device", device}, {"mount", mount},
                               {"writable", writable}, {"busy", false}});
    // The state is saved before the device is printed, so a caller does not hear of a device that
    // a later call would not find.
    if (!save(state))
        return fail("the state file could not be written");
    std::printf("%s\t%s\n", device.c_str(), mount.c_str());
    return 0;
}

int detach(const std::vector<std::string>& args, bool markBusy)
{
    std::string device;
    bool force = false;
    for (const std::string& a : args) {
        if (a == "-force")
            force = true;
        else if (!a.empty() && a[0] != '-')
            device = a;
    }
    json state = load();
    // A reference into state, so that the changes below are part of what gets saved.
    json& images = state["images"];
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string d = images[i]["device"].get<std::string>();
        // The device and its partition both name the image. Whole names are compared, so
        // /dev/fake1 does not match /dev/fake10.
        if (device != d && device != d + "p1")
            continue;
        if (markBusy) {
            images[i]["busy"] = true;
        } else {
            if (images[i]["busy"].get<bool>() && !force)
                return fail("resource busy: " + device, 16);
            // Erasing shifts the later images down, which does no harm as the function returns
            // before the loop goes on.
            images.erase(i);
        }
        return save(state) ? 0 : fail("the state file could not be written");
    }
    return fail("no such device: " + device);
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before the verb is read, so the state is neither read nor changed. Only the exact
    // value "1" counts.
    if (const char* f = std::getenv("PLUMETA_DISKIMAGE_FAKE_FAIL"); f && std::string(f) == "1")
        return fail("failing as asked", 1);
    if (argc < 2)
        return fail("usage: plumeta-diskimage-fake info|create|attach|detach|busy …", 2);
    const std::string verb = argv[1];
    // With argc at least 2 the range is valid, and it is empty when the verb stands alone.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (verb == "info")
        return info();
    if (verb == "create")
        return create(args);
    if (verb == "attach")
        return attach(args);
    if (verb == "detach")
        return detach(args, false);
    // Marking shares the search for the device with detach; the flag tells it to set the mark
    // instead of removing the image.
    if (verb == "busy")
        return detach(args, true);
    return fail("unknown verb " + verb, 2);
}
