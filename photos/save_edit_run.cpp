// An edit run of porter-photos: the save read and checked, the edit planned
// and every picture read before anything is written, then the edited save
// written whole and checked again.
#include "photos/save_edit_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "fileio/failure.h"
#include "fileio/path_parts.h"
#include "fileio/replace_file.h"
#include "fileio/same_file.h"
#include "photos/camera_save.h"
#include "photos/dither.h"
#include "photos/photo_list.h"
#include "photos/picture_fit.h"
#include "photos/png_reader.h"
#include "photos/save_check.h"

namespace photos {

namespace {

// Runs an edit in two stages: everything that can be refused beforehand is settled in memory, and
// only then is the target file written. The first stage locks the save if it is edited in place,
// loads and checks it, plans the edit, reads the pictures, applies the plan to a copy and settles
// the target. The bytes before and after, the plan and the target are kept as members, which the
// writing stage and the closing line use. Both therefore need a first stage that returned "".
std::string picture_for_camera(const std::string& path, const EditRequest& request, Picture& photo)
{
    GreyImage image;
    std::string failure = read_picture(path, image);
    if (!failure.empty())
        return failure;
    photo = reduce_to_shades(fit_picture(image, PHOTO_TILES_ACROSS * 8, PHOTO_TILES_DOWN * 8, request.fit),
                             request.dither);
    return "";
}

// "4 in slot 1, 5 in slot 3": each added photo's number and slot.
std::string numbers_in_slots(const std::vector<int>& numbers, const std::vector<int>& slots)
{
    std::string text;
    // The two lists run in parallel: entry k of each belongs to the same added photo.
    for (size_t k = 0; k < numbers.size(); k++)
        text += (text.empty() ? "" : ", ") + std::to_string(numbers[k]) + " in slot " + std::to_string(slots[k]);
    return text;
}

std::string numbers(const std::vector<int>& list)
{
    std::string text;
    for (int n : list)
        text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

std::string photos_word(size_t n) { return n == 1 ? "photo" : "photos"; }

}  // namespace

// Closing the descriptor also gives up the lock, so the lock lasts as long as this object. A
// negative value means that no file was opened.
SaveEditRun::~SaveEditRun()
{
    if (save_lock_ >= 0)
        close(save_lock_);
}

// An --in-place edit replaces the save's own file: it must be a regular file
// after its links (a link to a pipe or a terminal would be replaced by a
// file of its own), one the user lets be written, and no other run may edit
// it meanwhile, or one of the two edits would be lost. The save stays locked
// until the run ends; the file read is the one locked.
std::string SaveEditRun::lock_save_in_place()
{
    const std::string& save = options_.save;
    struct stat st;
    if (stat(save.c_str(), &st) != 0)
        return save + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) {
        struct stat link;
        // stat has already followed the links; lstat looks at the name itself, only so that the
        // message can mention a link.
        bool through_link = lstat(save.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        return "cannot edit " + save + " in place: it is " + file_kind_text(st.st_mode) +
               (through_link ? " after its links" : "") +
               ", not a regular file (--output writes the edited save to a file)";
    }
    int code = check_file_replaceable(save.c_str(), REPLACE_EXISTING);
    if (code == FILE_READ_ONLY)
        return "cannot edit " + save +
               " in place: it is read-only, and porter-photos does not replace a read-only file (make it "
               "writable, or write the edit to another file with --output)";
    if (code != 0)
        return "cannot edit " + save + " in place: " + file_failure_text(code);
    // Reading access is enough for flock. O_NONBLOCK keeps the open from hanging if a pipe has
    // taken the name since the stat, and O_CLOEXEC keeps a program started from here from
    // inheriting the descriptor and its lock.
    save_lock_ = open(save.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (save_lock_ < 0)
        return save + ": " + std::strerror(errno);
    // LOCK_NB makes a second run fail at once with a message instead of waiting for the first to
    // end.
    if (flock(save_lock_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return save + ": another run is editing it; edit it again once that run has ended";
        // A file system without locks: the check before the rename remains.
    }
    struct stat locked;
    // The lock belongs to the opened file, not to its name. If another run renamed a new file into
    // place around the open, the name now leads to a different inode and the lock would protect
    // the old one. Device and inode must therefore both agree.
    if (fstat(save_lock_, &locked) != 0 || read_file_state(save.c_str(), &target_.read_as) != 0 ||
        locked.st_ino != target_.read_as.ino || locked.st_dev != target_.read_as.dev)
        return save + ": it was replaced while it was opened; edit it again";
    target_.check_unchanged = true;
    return "";
}

std::string SaveEditRun::prepare(std::vector<std::string>& warnings)
{
    std::string failure;
    // The lock comes before the load, so that the bytes read cannot be those from before another
    // run's edit.
    if (options_.edit.in_place) {
        failure = lock_save_in_place();
        if (!failure.empty())
            return failure;
    }
    CameraSave save;
    failure = save.load(options_.save);
    if (!failure.empty())
        return failure;
    // The bytes edited are those of the file that will be replaced.
    file_state read_now;
    // flock stops only programs that ask for the lock. Comparing the file's state from before and
    // after the load also catches a change by one that does not.
    if (target_.check_unchanged &&
        (read_file_state(options_.save.c_str(), &read_now) != 0 || !is_same_file_state(&read_now, &target_.read_as)))
        return options_.save + ": another program changed it while it was read; edit it again";
    before_ = save.bytes();
    failure = check_for_edit(before_);
    if (!failure.empty())
        return options_.save + ": a damaged save (" + failure + "); no edit is made to it";
    // Only a warning, because sealing the list after the edit overwrites the second copy with the
    // first.
    if (read_photo_list(save).copies_differ)
        warnings.push_back(options_.save + ": the two copies of the photo list differ; the first is used");

    const EditRequest& request = options_.edit;
    SlotPictures pictured{};
    for (int slot = 0; slot < SLOTS; slot++)
        pictured[static_cast<size_t>(slot)] = save.holds_picture(slot);
    // The list and the pictured slots are both as read; planning works out the effect of deletions
    // itself.
    failure = plan_edit(save.state_vector(), pictured, request, plan_);
    if (!failure.empty())
        return options_.save + ": " + failure + "; nothing was written";

    // Every picture read before anything is written.
    std::vector<Picture> pictures;
    // The order must be that of the indexes in the plan: replacements first, then adds, with
    // restores left out. With two replacements, a restore and an add, the added picture has index
    // 2.
    std::vector<std::string> paths;
    for (const Replacement& r : request.replacements)
        paths.push_back(r.picture);
    for (const NewListing& l : request.listings)
        if (!l.restore)
            paths.push_back(l.picture);
    for (const std::string& path : paths) {
        // The 1 x 1 size is only a start value; picture_for_camera assigns the real picture or
        // fails.
        Picture photo(1, 1);
        failure = picture_for_camera(path, request, photo);
        if (!failure.empty())
            return failure + "; nothing was written";
        pictures.push_back(photo);
    }

    // The edit is made on a copy, because the unedited bytes are needed for the comparison here
    // and again when the file is written.
    after_ = before_;
    apply_edit(after_, plan_, pictures);
    // Tests the result of apply_edit against its own plan, so a mistake in the editing code ends
    // the run before any file is touched.
    failure = check_edit(before_, after_, plan_.vector, plan_.touched());
    if (!failure.empty())
        return "the edited save fails its check (" + failure + "); nothing was written";
    for (size_t k = 0; k < plan_.added_slots.size(); k++) {
        int slot = plan_.added_slots[k];
        // The plan keeps the lost leftovers apart from the added photos, so each added slot is
        // looked up there to name the photo that takes it.
        if (std::find(plan_.leftovers_lost.begin(), plan_.leftovers_lost.end(), slot) != plan_.leftovers_lost.end())
            warnings.push_back(options_.save + ": no free slot without a leftover picture is left: photo " +
                               std::to_string(plan_.added_numbers[k]) + " goes into slot " + std::to_string(slot) +
                               ", and its leftover (what --restore " + std::to_string(slot) +
                               " would bring back) is gone");
    }
    return choose_target();
}

std::string SaveEditRun::choose_target()
{
    struct stat st;
    if (options_.edit.in_place) {
        // The replacement follows links to where the save lies and keeps
        // its permissions.
        target_.path = options_.save;
        target_.replace = true;
        return "";
    }
    const std::string& out = options_.edit.output;
    // Compares the files and not just the spelling of the paths, and comes before the overwrite
    // test, so --overwrite does not lift this refusal.
    if (is_same_file(out.c_str(), options_.save.c_str()))
        return "cannot write " + out + ": it is the save being read, " + options_.save + " (--in-place replaces it)";
    char folder[PATH_MAX];
    const char* name;
    if (split_path(out.c_str(), folder, sizeof folder, &name) != 0)
        return "cannot write " + out + ": " + std::strerror(ENAMETOOLONG);
    // The output folder has to exist already; it is not created here.
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return "cannot write " + out + ": there is no folder " + folder;
    // lstat does not follow links, so a link at the output name is refused as not a regular file,
    // even when it leads to one. When nothing has that name the call fails and the tests inside
    // are passed over.
    if (lstat(out.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return "cannot write " + out + ": a folder of that name is in the way";
        if (!S_ISREG(st.st_mode))
            return "cannot write " + out + ": it is not a regular file";
        if (!options_.overwrite)
            return out + " exists already; --overwrite replaces it";
    }
    // The tests above give the common cases their own wording; this one covers the other reasons a
    // replacement may be refused.
    int code = check_file_replaceable(out.c_str(), options_.overwrite ? REPLACE_EXISTING : REPLACE_ONLY_NEW);
    if (code != 0)
        return cannot_replace(out, code);
    target_.path = out;
    // Without --overwrite this stays false, so that a file which appears under the name after the
    // lstat is not meant to be replaced either.
    target_.replace = options_.overwrite;
    return "";
}

std::string SaveEditRun::write()
{
    const std::vector<uint8_t>& before = before_;
    const EditPlan& plan = plan_;
    // The check handed over compares the bytes it is given with the save as first read, under the
    // same plan as in prepare. It refers to members, so this object must outlive the call.
    return write_save(target_, after_, [&before, &plan](const std::vector<uint8_t>& written) {
        return check_edit(before, written, plan.vector, plan.touched());
    });
}

// Joins the parts that apply in a fixed order. With four photos, deleting 2 and adding one gives
// "1 photo added (4 in slot 7), photo 2 deleted; new.sav lists 4 photos", if slot 7 was chosen.
std::string SaveEditRun::summary() const
{
    std::vector<std::string> parts;
    if (!plan_.added_numbers.empty())
        parts.push_back(std::to_string(plan_.added_numbers.size()) + " " + photos_word(plan_.added_numbers.size()) +
                        " added (" + numbers_in_slots(plan_.added_numbers, plan_.added_slots) + ")");
    if (!plan_.replaced_numbers.empty())
        parts.push_back(photos_word(plan_.replaced_numbers.size()) + " " + numbers(plan_.replaced_numbers) +
                        " replaced");
    if (!plan_.deleted_numbers.empty())
        parts.push_back(photos_word(plan_.deleted_numbers.size()) + " " + numbers(plan_.deleted_numbers) +
                        " deleted");
    // Restored slots and their new numbers are also parallel lists, filled together by plan_edit.
    for (size_t k = 0; k < plan_.restored.size(); k++)
        parts.push_back("slot " + std::to_string(plan_.restored[k]) + " brought back as photo " +
                        std::to_string(plan_.restored_numbers[k]));
    std::string line;
    for (const std::string& p : parts)
        line += (line.empty() ? "" : ", ") + p;
    int listed = 0;
    // Counted from the planned list, which the check in prepare found equal to the one in the
    // edited bytes.
    for (uint8_t b : plan_.vector)
        listed += b != FREE_SLOT;
    const std::string& name = options_.edit.in_place ? options_.save : options_.edit.output;
    return line + "; " + name + " lists " + std::to_string(listed) + " " +
           photos_word(static_cast<size_t>(listed));
}

}  // namespace photos
