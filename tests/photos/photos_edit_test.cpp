// Edits of a camera save: every result is checked as the camera checks it,
// read back with the export (its photos, numbers and leftovers), and compared
// byte for byte with the save it came from outside what the edit may change.
#include <gtest/gtest.h>

#include <map>

#include "tests/photos/camera_fixture.h"

using namespace phototest;
using testsupport::TempDir;

namespace {

// A save the camera keeps, listing slot -> number.
CameraKept kept_save(const std::map<int, int>& listed)
{
    CameraKept save;
    for (const auto& [slot, number] : listed)
        save.list(slot, number);
    save.seal_all();
    return save;
}

// The thumbnail as the camera makes it: each 4 x 4 block to its mean shade,
// rounded, 28 rows between two white rows above and two below.
Shades thumbnail_of(const Shades& photo)
{
    Shades t{32, 32, std::vector<uint8_t>(32 * 32, 0)};
    for (int y = 0; y < 28; y++)
        for (int x = 0; x < 32; x++) {
            int sum = 0;
            for (int dy = 0; dy < 4; dy++)
                for (int dx = 0; dx < 4; dx++)
                    sum += photo.at(4 * x + dx, 4 * y + dy);
            t.pixels[static_cast<size_t>((y + 2) * 32 + x)] = static_cast<uint8_t>((sum + 8) / 16);
        }
    return t;
}

// The export of a save: number -> picture of every listed photo.
std::map<int, Shades> exported(const TempDir& tmp, const std::string& save, const std::string& dir)
{
    auto r = run_photos({"--deleted", tmp.file(save), tmp.file(dir)});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<int, Shades> photos;
    for (const std::string& name : list_dir(tmp.file(dir)))
        if (name.rfind("photo-", 0) == 0)
            photos[std::stoi(name.substr(6, 2))] = shades_of(read_png(tmp.file(dir + "/" + name)));
    return photos;
}

Bytes slot_bytes(const Bytes& save, int slot, size_t from, size_t to)
{
    size_t base = 0x2000 + 0x1000 * static_cast<size_t>(slot);
    return Bytes(save.begin() + static_cast<long>(base + from), save.begin() + static_cast<long>(base + to));
}

}  // namespace

TEST(PhotosEdit, CheckBytesFollowTheCameraRule)
{
    // The rule itself, on the two values the camera's own saves show.
    Bytes in_order(30), all_free(30, 0xFF);
    for (uint8_t k = 0; k < 30; k++)
        in_order[k] = k;
    EXPECT_EQ(check_pair(in_order, 0, 30), std::make_pair(uint8_t{0xE2}, uint8_t{0x14}));
    EXPECT_EQ(check_pair(all_free, 0, 30), std::make_pair(uint8_t{0x11}, uint8_t{0x15}));

    // porter-photos writes them: a full camera in slot order after a
    // replacement, then with every photo deleted.
    TempDir tmp;
    std::map<int, int> listed;
    for (int slot = 0; slot < SLOTS; slot++)
        listed[slot] = slot + 1;
    kept_save(listed).write(tmp.file("full.sav"));
    write_png(tmp.file("a.png"), pattern(1));
    auto r = run_photos({"--replace", "7:" + tmp.file("a.png"), "--output", tmp.file("replaced.sav"), tmp.file("full.sav")});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes replaced = testsupport::read_file(tmp.file("replaced.sav"));
    for (size_t at : {size_t{0x11D5}, size_t{0x11D5 + 0x25}})
        EXPECT_EQ(Bytes(replaced.begin() + static_cast<long>(at), replaced.begin() + static_cast<long>(at + 2)),
                  (Bytes{0xE2, 0x14}));

    std::vector<std::string> args;
    for (int n = 1; n <= SLOTS; n++)
        args.insert(args.end(), {"--delete", std::to_string(n)});
    args.insert(args.end(), {"--output", tmp.file("empty.sav"), tmp.file("replaced.sav")});
    auto d = run_photos(args);
    ASSERT_EQ(d.status, 0) << d.err;
    Bytes empty = testsupport::read_file(tmp.file("empty.sav"));
    EXPECT_EQ(state_vector(empty), Bytes(30, 0xFF));
    for (size_t at : {size_t{0x11D5}, size_t{0x11D5 + 0x25}})
        EXPECT_EQ(Bytes(empty.begin() + static_cast<long>(at), empty.begin() + static_cast<long>(at + 2)),
                  (Bytes{0x11, 0x15}));
    EXPECT_TRUE(camera_keeps(empty));
}

TEST(PhotosEdit, ABlockEditedWithItsCheckBytesIsKeptAndWithoutIsRefused)
{
    for (bool mended : {true, false}) {
        SCOPED_TRACE(mended ? "check bytes mended" : "check bytes left");
        TempDir tmp;
        CameraKept save = kept_save({{0, 1}});
        Bytes& ram = save.ram();
        // One byte of the owner block changed; the sum moves by the
        // difference, the exclusive or by both values.
        size_t at = owner_block().data + 3;
        uint8_t old_byte = ram[at], new_byte = static_cast<uint8_t>(old_byte + 0x41);
        ram[at] = new_byte;
        if (mended) {
            ram[owner_block().check] = static_cast<uint8_t>(ram[owner_block().check] + (new_byte - old_byte));
            ram[owner_block().check + 1] = static_cast<uint8_t>(ram[owner_block().check + 1] ^ old_byte ^ new_byte);
        }
        save.write(tmp.file("camera.sav"));
        auto r = run_photos({"--delete", "1", "--output", tmp.file("new.sav"), tmp.file("camera.sav")});
        if (mended) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(camera_keeps(testsupport::read_file(tmp.file("new.sav"))));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("porter-photos: " + tmp.file("camera.sav") +
                                      ": a damaged save (the owner block has check bytes ",
                                  0),
                      0u)
                << r.err;
            EXPECT_FALSE(testsupport::file_exists(tmp.file("new.sav")));
        }
    }
}

// Every free slot of this save holds a leftover (the builder fills them all):
// the adds take the lowest, and say which leftovers they replace.
TEST(PhotosEdit, AddsGoIntoTheLowestFreeSlotsNumberedAfterTheOthers)
{
    TempDir tmp;
    CameraKept save = kept_save({{2, 1}, {0, 2}, {5, 3}});
    // Slot 3's information is damaged: a free slot may hold anything, but
    // one that receives a photo gets a valid block.
    save.ram()[info_block(3).data + 7] ^= 0x5A;
    save.write(tmp.file("camera.sav"));
    const Bytes before = save.bytes();
    write_png(tmp.file("a.png"), pattern(1));
    write_png(tmp.file("b.png"), enlarged(pattern(2), 2));  // 256 x 224: halved back exactly

    auto r = run_photos({"--add", tmp.file("a.png"), "--add", tmp.file("b.png"), "--output", tmp.file("new.sav"),
                         tmp.file("camera.sav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 photos added (4 in slot 1, 5 in slot 3); " + tmp.file("new.sav") + " lists 5 photos\n");
    const std::string note = "porter-photos: " + tmp.file("camera.sav") +
                             ": no free slot without a leftover picture is left: photo ";
    EXPECT_EQ(r.err, note + "4 goes into slot 1, and its leftover (what --restore 1 would bring back) is gone\n" +
                         note + "5 goes into slot 3, and its leftover (what --restore 3 would bring back) is gone\n");
    Bytes after = testsupport::read_file(tmp.file("new.sav"));
    EXPECT_TRUE(camera_keeps(after));
    EXPECT_TRUE(only_changed(before, after, {1, 3}));
    Bytes vector = state_vector(before);
    vector[1] = 3;
    vector[3] = 4;
    EXPECT_EQ(state_vector(after), vector);
    EXPECT_EQ(testsupport::read_file(tmp.file("camera.sav")), before);

    EXPECT_TRUE(stored_thumbnail(after, 1) == thumbnail_of(pattern(1)));
    EXPECT_TRUE(stored_thumbnail(after, 3) == thumbnail_of(pattern(2)));
    // Slot 1 keeps its information; slot 3 gets a blank one, and its copy.
    EXPECT_EQ(slot_bytes(after, 1, 0xF00, 0xFB8), slot_bytes(before, 1, 0xF00, 0xFB8));
    Bytes blank(0x55, 0);
    blank.insert(blank.end(), {'M', 'a', 'g', 'i', 'c', 0x2F, 0x15});
    Bytes twice = blank;
    twice.insert(twice.end(), blank.begin(), blank.end());
    EXPECT_EQ(slot_bytes(after, 3, 0xF00, 0xFB8), twice);

    std::map<int, Shades> photos = exported(tmp, "new.sav", "out");
    ASSERT_EQ(photos.size(), 5u);
    EXPECT_TRUE(photos[1] == save.picture(2));
    EXPECT_TRUE(photos[2] == save.picture(0));
    EXPECT_TRUE(photos[3] == save.picture(5));
    EXPECT_TRUE(photos[4] == pattern(1));
    EXPECT_TRUE(photos[5] == pattern(2));
}

TEST(PhotosEdit, ReplaceKeepsTheNumberAndEverythingElse)
{
    TempDir tmp;
    CameraKept save = kept_save({{4, 1}, {9, 2}, {1, 3}});
    save.write(tmp.file("camera.sav"));
    write_png(tmp.file("a.png"), pattern(7));
    auto r = run_photos({"--replace", "2:" + tmp.file("a.png"), "--output", tmp.file("new.sav"), tmp.file("camera.sav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "photo 2 replaced; " + tmp.file("new.sav") + " lists 3 photos\n");
    Bytes after = testsupport::read_file(tmp.file("new.sav"));
    EXPECT_TRUE(camera_keeps(after));
    EXPECT_TRUE(only_changed(save.bytes(), after, {9}));
    EXPECT_EQ(state_vector(after), state_vector(save.bytes()));
    EXPECT_EQ(slot_bytes(after, 9, 0xF00, 0xFB8), slot_bytes(save.bytes(), 9, 0xF00, 0xFB8));
    EXPECT_TRUE(stored_thumbnail(after, 9) == thumbnail_of(pattern(7)));
    std::map<int, Shades> photos = exported(tmp, "new.sav", "out");
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_TRUE(photos[1] == save.picture(4));
    EXPECT_TRUE(photos[2] == pattern(7));
    EXPECT_TRUE(photos[3] == save.picture(1));
}

TEST(PhotosEdit, DeleteRenumbersThePhotosAboveAndKeepsTheLeftovers)
{
    TempDir tmp;
    CameraKept save = kept_save({{7, 1}, {2, 2}, {9, 3}, {0, 4}, {4, 5}});
    save.write(tmp.file("camera.sav"));
    auto r = run_photos({"--delete", "4", "--delete", "2", "--output", tmp.file("new.sav"), tmp.file("camera.sav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "photos 4, 2 deleted; " + tmp.file("new.sav") + " lists 3 photos\n");
    Bytes after = testsupport::read_file(tmp.file("new.sav"));
    EXPECT_TRUE(camera_keeps(after));
    EXPECT_TRUE(only_changed(save.bytes(), after, {}));
    Bytes vector(30, 0xFF);
    vector[7] = 0;  // photo 1 stays 1
    vector[9] = 1;  // 3 becomes 2
    vector[4] = 2;  // 5 becomes 3
    EXPECT_EQ(state_vector(after), vector);

    std::map<int, Shades> photos = exported(tmp, "new.sav", "out");
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_TRUE(photos[1] == save.picture(7));
    EXPECT_TRUE(photos[2] == save.picture(9));
    EXPECT_TRUE(photos[3] == save.picture(4));
    // The deleted photos' pixels stay in their slots.
    EXPECT_TRUE(shades_of(read_png(tmp.file("out/free-slot-00.png"))) == save.picture(0));
    EXPECT_TRUE(shades_of(read_png(tmp.file("out/free-slot-02.png"))) == save.picture(2));
}

TEST(PhotosEdit, RestoreListsAFreeSlotsLeftoverAgain)
{
    TempDir tmp;
    CameraKept save = kept_save({{0, 1}, {1, 2}});
    save.ram()[info_block(6).data] ^= 1;  // never a photo since the blank: no valid information
    save.write(tmp.file("camera.sav"));
    auto r = run_photos({"--restore", "06", "--output", tmp.file("new.sav"), tmp.file("camera.sav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "slot 6 brought back as photo 3; " + tmp.file("new.sav") + " lists 3 photos\n");
    Bytes after = testsupport::read_file(tmp.file("new.sav"));
    EXPECT_TRUE(camera_keeps(after));
    EXPECT_TRUE(only_changed(save.bytes(), after, {6}));
    EXPECT_EQ(slot_bytes(after, 6, 0, 0xF00), slot_bytes(save.bytes(), 6, 0, 0xF00));  // pixels and thumbnail
    std::map<int, Shades> photos = exported(tmp, "new.sav", "out");
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_TRUE(photos[3] == save.picture(6));
}

// Free slots never shot (one shade over the whole picture) are taken first,
// in slot order, even above free slots holding leftovers; only then a
// leftover's slot, the lowest, here the photo this edit deletes.
TEST(PhotosEdit, AddsTakeFreeSlotsWithoutALeftoverFirst)
{
    TempDir tmp;
    CameraKept save = kept_save({{0, 1}, {1, 2}});
    const Shades never_shot{WIDTH, HEIGHT, std::vector<uint8_t>(WIDTH * HEIGHT, 0)};
    save.set_picture(20, never_shot);
    save.set_picture(7, never_shot);
    save.seal_all();
    save.write(tmp.file("camera.sav"));
    for (const char* name : {"a", "b", "c"})
        write_png(tmp.file(std::string(name) + ".png"), pattern(name[0]));

    auto r = run_photos({"--delete", "1", "--add", tmp.file("a.png"), "--add", tmp.file("b.png"), "--add",
                         tmp.file("c.png"), "--output", tmp.file("new.sav"), tmp.file("camera.sav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 photos added (2 in slot 7, 3 in slot 20, 4 in slot 0), photo 1 deleted; " +
                         tmp.file("new.sav") + " lists 4 photos\n");
    EXPECT_EQ(r.err, "porter-photos: " + tmp.file("camera.sav") +
                         ": no free slot without a leftover picture is left: photo 4 goes into slot 0, and its "
                         "leftover (what --restore 0 would bring back) is gone\n");
    Bytes after = testsupport::read_file(tmp.file("new.sav"));
    EXPECT_TRUE(camera_keeps(after));
    EXPECT_TRUE(only_changed(save.bytes(), after, {0, 7, 20}));
    std::map<int, Shades> photos = exported(tmp, "new.sav", "out");
    ASSERT_EQ(photos.size(), 4u);
    EXPECT_TRUE(photos[1] == save.picture(1));
    EXPECT_TRUE(photos[2] == pattern('a'));
    EXPECT_TRUE(photos[3] == pattern('b'));
    EXPECT_TRUE(photos[4] == pattern('c'));
}

// With a blank slot free, nothing is lost and nothing is said.
TEST(PhotosEdit, AnAddIntoABlankSlotSaysNothingOfLeftovers)
{
    TempDir tmp;
    CameraKept save = kept_save({{0, 1}});
    save.set_picture(29, Shades{WIDTH, HEIGHT, std::vector<uint8_t>(WIDTH * HEIGHT, 3)});
    save.seal_all();
    save.write(tmp.file("camera.sav"));
    write_png(tmp.file("a.png"), pattern(1));
    auto r = run_photos({"--add", "a.png", "--output", "new.sav", "camera.sav"}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 photo added (2 in slot 29); new.sav lists 2 photos\n");
    EXPECT_EQ(r.err, "");
}

TEST(PhotosEdit, NewPhotosAreNumberedInTheOrderGivenAndAddsLeaveRestoredSlots)
{
    TempDir tmp;
    CameraKept save = kept_save({{0, 2}, {1, 1}, {5, 3}});
    save.write(tmp.file("camera.sav"));
    write_png(tmp.file("a.png"), pattern(1));
    write_png(tmp.file("b.png"), pattern(2));
    // Slot 2 is the lowest free one, but --restore names it: a goes to 3.
    auto r = run_photos({"--delete", "3", "--add", tmp.file("a.png"), "--restore", "2", "--add", tmp.file("b.png"),
                         "--in-place", tmp.file("camera.sav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 photos added (3 in slot 3, 5 in slot 4), photo 3 deleted, slot 2 brought back as photo 4; " +
                         tmp.file("camera.sav") + " lists 5 photos\n");
    Bytes after = testsupport::read_file(tmp.file("camera.sav"));
    EXPECT_TRUE(camera_keeps(after));
    EXPECT_TRUE(only_changed(save.bytes(), after, {2, 3, 4}));
    Bytes vector(30, 0xFF);
    vector[0] = 1;  // photo 2
    vector[1] = 0;  // photo 1
    vector[3] = 2;  // a, photo 3
    vector[2] = 3;  // restored, photo 4
    vector[4] = 4;  // b, photo 5
    EXPECT_EQ(state_vector(after), vector);
    std::map<int, Shades> photos = exported(tmp, "camera.sav", "out");
    ASSERT_EQ(photos.size(), 5u);
    EXPECT_TRUE(photos[3] == pattern(1));
    EXPECT_TRUE(photos[4] == save.picture(2));
    EXPECT_TRUE(photos[5] == pattern(2));
}
