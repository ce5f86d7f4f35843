// The export run of porter-photos: the save read and checked, every file
// planned and checked before the folder is made, then written (photo_export.h).
#include "photos/photo_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "fileio/path_parts.h"
#include "fileio/replace_file.h"
#include "fileio/same_file.h"
#include "photos/contact_sheet.h"
#include "photos/png_file.h"
#include "photos/progress.h"
#include "photos/save_file.h"

namespace photos {

namespace {

// The number is padded to two digits, so names sort in number order: stem "photo" and 7 give
// dir/photo-07.png.
std::string numbered(const std::string& dir, const char* stem, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s-%02d.png", stem, n);
    return dir + "/" + name;
}

// The folder part of path ("." when it has none).
std::string folder_of(const std::string& path)
{
    // A path that split_path refuses also yields ".", so the caller gets a usable folder name in
    // either case.
    char folder[PATH_MAX];
    const char* name;
    return split_path(path.c_str(), folder, sizeof folder, &name) == 0 ? folder : ".";
}

// Only 1 takes the singular, so zero reads "0 photos".
std::string count_of(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Must run before write() and summary(), which use the files, counts and folders it stores. The
// folder is made last, so any earlier return leaves the disk untouched and nothing to undo.
std::string PhotoExport::prepare(std::vector<std::string>& warnings)
{
    CameraSave save;
    std::string failure = save.load(options_.save);
    if (!failure.empty())
        return failure;

    PhotoList list = read_photo_list(save);
    if (!list.damage.empty() && !options_.force) {
        // The message quotes the first damaged slot and counts the rest: three entries give the
        // first one's text plus " and 2 more slots".
        std::string more = list.damage.size() > 1 ? " and " + count_of(static_cast<int>(list.damage.size()) - 1,
                                                                     "more slot", "more slots")
                                                  : "";
        return options_.save + ": not a camera save, or a damaged one (" + list.damage.front() + more +
               "; --force writes the slots it can)";
    }
    // Reached with damage only under --force, so each slot that is skipped gets a warning of its
    // own.
    for (const std::string& d : list.damage)
        warnings.push_back(options_.save + ": " + d + "; left out");
    if (list.copies_differ)
        warnings.push_back(options_.save + ": the two copies of the photo list differ; the first is used");

    plan(save, list);

    // Everything that can be refused is refused before the folder is made.
    std::error_code ec;
    // A folder that does not exist yet passes, since make_folder creates it. The error_code
    // overloads report trouble through ec instead of throwing.
    if (std::filesystem::exists(options_.dir, ec) && !std::filesystem::is_directory(options_.dir, ec))
        return "cannot write in " + options_.dir + ": it is not a folder";
    failure = check_targets();
    if (!failure.empty())
        return failure;
    return make_folder();
}

std::string PhotoExport::make_folder()
{
    // Each missing level is noted, so that a run that fails removes them again.
    std::vector<std::string> missing;
    // Walks from the innermost level outwards until one exists. Inserting at the front turns the
    // list round: for a/b/c where only a exists, it becomes a/b, a/b/c, the order mkdir needs.
    for (std::string level = options_.dir; level != "." && level != "/"; level = folder_of(level)) {
        struct stat st;
        if (lstat(level.c_str(), &st) == 0)
            break;
        missing.insert(missing.begin(), level);
    }
    for (const std::string& level : missing) {
        // EEXIST is accepted because another program may create the level between the lstat and
        // this call.
        if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
            // The reason is taken before the clean-up, whose rmdir calls can change errno.
            std::string reason = std::strerror(errno);
            remove_made_folders();
            return "cannot create folder " + options_.dir + ": " + reason;
        }
        made_folders_.push_back(level);
    }
    return "";
}

// Goes innermost first, since rmdir refuses a folder that still holds another. Clearing the list
// makes a further call do nothing.
void PhotoExport::remove_made_folders()
{
    // Only empty ones go: anything another program put there meanwhile stays.
    for (auto level = made_folders_.rbegin(); level != made_folders_.rend(); ++level)
        rmdir(level->c_str());
    made_folders_.clear();
}

// Appends to files_ and never empties it, so it is to run once per object. The order here, photos,
// free slots, then the sheet, is the order in which write_files writes and places them.
void PhotoExport::plan(const CameraSave& save, const PhotoList& list)
{
    std::vector<Picture> sheet_photos;
    std::vector<int> sheet_numbers;
    for (const ListedPhoto& p : list.photos) {
        Picture photo = save.photo(p.slot);
        // Photos are named by camera number, counted from 1, but free slots by slot, counted from
        // 0: photo-01.png beside free-slot-00.png.
        files_.push_back({numbered(options_.dir, "photo", p.number), photo});
        sheet_photos.push_back(photo);
        sheet_numbers.push_back(p.number);
    }
    photo_count_ = static_cast<int>(list.photos.size());
    if (options_.deleted)
        for (int slot : list.free_slots)
            files_.push_back({numbered(options_.dir, "free-slot", slot), save.photo(slot)});
    free_count_ = options_.deleted ? static_cast<int>(list.free_slots.size()) : 0;

    // The sheet shows listed photos only, never free slots. With none listed sheet_ stays false,
    // which check_targets and summary rely on.
    if (!options_.sheet.empty() && !sheet_photos.empty()) {
        files_.push_back({options_.sheet, make_contact_sheet(sheet_photos, sheet_numbers)});
        sheet_ = true;
    }
}

std::string PhotoExport::check_targets() const
{
    if (sheet_) {
        std::string folder = folder_of(options_.sheet);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            return "cannot write " + options_.sheet + ": there is no folder " + folder;
    }
    for (size_t n = 0; n < files_.size(); n++) {
        const std::string& path = files_[n].path;
        // Tested ahead of --overwrite, so that option cannot turn the save itself into a target.
        if (is_same_file(path.c_str(), options_.save.c_str()))
            return "cannot write " + path + ": it is the save being read, " + options_.save;
        // Each path is compared with the earlier ones only, which covers every pair once. It
        // catches a --sheet that names one of the planned photos.
        for (size_t k = 0; k < n; k++)
            if (is_same_file(path.c_str(), files_[k].path.c_str()))
                return "cannot write " + path + ": it is the same file as " + files_[k].path +
                       ", which this run writes too";
        struct stat st;
        // Nothing by that name means nothing to replace. lstat does not follow links, so a link
        // counts as existing even when its target is gone.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            return "cannot write " + path + ": a folder of that name is in the way";
        if (!options_.overwrite)
            return path + " exists already; --overwrite replaces it";
        // What --overwrite may not replace (a read-only file) is refused
        // before anything is written.
        int code = check_file_replaceable(path.c_str(), REPLACE_EXISTING);
        if (code != 0)
            return cannot_replace(path, code);
    }
    return "";
}

std::string PhotoExport::write()
{
    // By the time this returns, its pending files have been destroyed and their temporaries
    // abandoned, so the folders can be empty when rmdir is tried.
    std::string failure = write_files();
    if (!failure.empty())
        remove_made_folders();
    return failure;
}

std::string PhotoExport::write_files()
{
    // Every file is written whole before any is given its name, so a run
    // that fails on the way (a full disk) leaves no new file at all.
    std::vector<PendingPng> pending;
    pending.reserve(files_.size());
    {
        // The inner block destroys progress before the first file is placed.
        Progress progress(static_cast<int>(files_.size()));
        for (const Planned& f : files_) {
            progress.step(f.path);
            // The entry joins pending before it is written, so an early return abandons this file
            // along with the ones already complete.
            pending.emplace_back(f.path, options_.overwrite);
            // Enlarged one at a time: a sheet at scale 8 alone is 34 million pixels.
            std::string failure = pending.back().write(f.picture.scaled(options_.scale), options_.palette);
            if (!failure.empty())
                return failure;
        }
    }
    // Starts only once every write has succeeded; place() then gives each file its final name.
    for (PendingPng& p : pending) {
        std::string failure = p.place();
        if (!failure.empty())
            return failure;
    }
    return "";
}

// Uses the counts plan() stored, so damaged slots appear in neither. With --deleted, 28 photos and
// 2 free slots in the default folder give "28 photos and 2 free slots written to .".
std::string PhotoExport::summary() const
{
    std::string line = count_of(photo_count_, "photo", "photos");
    if (options_.deleted)
        line += " and " + count_of(free_count_, "free slot", "free slots");
    line += " written to " + options_.dir;
    if (sheet_)
        line += ", contact sheet " + options_.sheet;
    else if (!options_.sheet.empty())
        line += "; no contact sheet, as the camera lists no photos";
    return line;
}

}  // namespace photos
