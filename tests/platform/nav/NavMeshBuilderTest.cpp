/*
 * Checks the path from level geometry to a walkable world, and what happens when something along
 * it is damaged. Triangles and volumes are gathered in a build input, NavMeshBuilder::Build bakes
 * them into compressed tile layers, and NavMeshWorld::Create opens the bake, either directly or
 * after a trip through Serialize and Deserialize. The good cases then ask the world for positions
 * and paths at spots whose answer follows from the geometry. The failure cases start from
 * something valid and break one thing, so that a refusal can be put down to that one change. The
 * layer codec is also tested alone at the end.
 */
#include "NavTestScenes.h"

#include "platform/nav/NavLayerCompressor.h"

#include <DetourTileCacheBuilder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace kd {
namespace {

// Flat ground with a grid of building blocks, the shape of a city block plan.
NavMeshBuildInput BlockCity(float size, float block, float street) {
    // Uses the default build settings, unlike most tests here, which start from navtest::Input().
    // The boxes are centred 6 m up and 12 m high, so they stand on the ground at y = 0.
    NavMeshBuildInput in;
    in.AddQuad({0, 0}, {size, size}, 0);
    const float pitch = block + street;
    // A block is placed only if it fits whole. With size 300, block 20 and street 10 the starts
    // are 10, 40, ... 280, ten per axis; the last block ends exactly at 300, so there is a street
    // along the low edges but none along the high ones.
    for (float x = street; x + block <= size; x += pitch)
        for (float z = street; z + block <= size; z += pitch)
            in.AddBox({x + block / 2, 6, z + block / 2}, {block, 12, block}, NavArea::NotWalkable);
    return in;
}

TEST(NavMeshBuilder, BadInputIsRefusedWithAMessage) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // gets a fresh valid input to break.
        void (*spoil)(NavMeshBuildInput&);
        const char* message;
    };
    const Case cases[] = {
        {"index count", [](NavMeshBuildInput& in) { in.indices.pop_back(); }, "multiple of 3"},
        {"index range", [](NavMeshBuildInput& in) { in.indices[4] = 99; }, "out of range"},
        {"negative index", [](NavMeshBuildInput& in) { in.indices[0] = -1; }, "out of range"},
        {"area count", [](NavMeshBuildInput& in) { in.areas.push_back(0); }, "area count"},
        {"unknown area", [](NavMeshBuildInput& in) { in.areas[1] = 17; }, "unknown area"},
        {"nan vertex", [](NavMeshBuildInput& in) { in.vertices[2].y = std::nanf(""); }, "not finite"},
        {"no triangles", [](NavMeshBuildInput& in) { in = NavMeshBuildInput{}; }, "no triangles"},
        {"tile size", [](NavMeshBuildInput& in) { in.settings.tileSize = 1000; }, "tile size"},
        {"tile and border",
         [](NavMeshBuildInput& in) {
             // The agent radius widens the border baked round a tile, so this row is about the sum
             // of the two, where the row before is about the tile size alone.
             in.settings.tileSize = 240;
             in.settings.agentRadius = 2;
         },
         "exceeds 255"},
        {"cell size", [](NavMeshBuildInput& in) { in.settings.cellSize = 0; }, "out of range"},
        {"slope", [](NavMeshBuildInput& in) { in.settings.agentSlope = 95; }, "out of range"},
        {"volume bounds",
         [](NavMeshBuildInput& in) {
             // Only x is inverted (1 to 0); y and z are in order. One bad axis has to be enough
             // for a refusal.
             in.volumes.push_back({{1, 0, 1}, {0, 1, 2}});
         },
         "bad bounds"},
        {"volume area",
         [](NavMeshBuildInput& in) {
             // The bounds are good here, so the area number is the only thing left to object to.
             in.volumes.push_back({{0, 0, 0}, {1, 1, 1}, 40});
         },
         "unknown area"},
    };
    for (const Case& c : cases) {
        NavMeshBuildInput in;
        in.AddQuad({0, 0}, {10, 10}, 0, NavArea::Footpath);
        c.spoil(in);
        NavMeshBakedData data;
        // A marker value: if Build wrote to its output before it had finished checking the input,
        // the 7 would be gone.
        data.tilesX = 7;
        std::string error;
        EXPECT_FALSE(NavMeshBuilder::Build(in, data, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(data.tilesX, 7) << c.name;  // untouched
    }
}

// Geometry without any walkable ground is not an error. The bake succeeds, the world loads with no
// polygons, and queries answer no instead of failing in some other way.
TEST(NavMeshBuilder, NothingWalkableMakesAnEmptyButUsableWorld) {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({0, 0}, {10, 10}, 0, NavArea::NotWalkable);
    auto world = navtest::BuildWorld(in);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->polygonCount(), 0);
    NavMeshHit hit;
    EXPECT_FALSE(world->SamplePosition({5, 0, 5}, hit, 2, NavArea::AllAreas));
    NavMeshPath path;
    EXPECT_FALSE(world->CalculatePath({1, 0, 1}, {9, 0, 9}, NavArea::AllAreas, path));
    EXPECT_EQ(world->crowd().AddAgent({5, 0, 5}, {}), 0);
    // Nothing is asserted about these two calls; they have to get through carving and stepping
    // with no polygon to work on.
    world->AddCylinderObstacle({5, 0, 5}, 1, 2);
    world->Update(0.02f);
}

TEST(NavMeshBuilder, SteepSlopesAndLowCeilingsAreNotWalkable) {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({0, 0}, {10, 10}, 0);
    // A 60 degree ramp from x = 12 to 14, and a roof 1.2 m over the floor at x in [20, 30].
    in.AddTriangle({12, 0, 0}, {12, 0, 10}, {14, 3.46f, 10});
    in.AddTriangle({12, 0, 0}, {14, 3.46f, 10}, {14, 3.46f, 0});
    in.AddQuad({20, 0}, {30, 10}, 0);
    // The roof spans x 23 to 27 only, so the same floor has an open part and a low part. It is
    // marked NotWalkable so that it takes away headroom without offering ground of its own.
    in.AddQuad({23, 0}, {27, 10}, 1.2f, NavArea::NotWalkable);
    auto world = navtest::BuildWorld(in);
    ASSERT_TRUE(world);
    NavMeshHit hit;
    EXPECT_TRUE(world->SamplePosition({5, 0, 5}, hit, 0.3f, NavArea::AllAreas));
    // Half way up the ramp: at x = 13 the surface is at 3.46 / 2 = 1.73 m, so a walkable ramp
    // would be found at once.
    EXPECT_FALSE(world->SamplePosition({13, 1.73f, 5}, hit, 0.3f, NavArea::AllAreas));
    EXPECT_TRUE(world->SamplePosition({21, 0, 5}, hit, 0.3f, NavArea::AllAreas));
    // The open floor starts at x = 23, 2 m away, so a 0.3 m search cannot reach it and succeed by
    // accident.
    EXPECT_FALSE(world->SamplePosition({25, 0, 5}, hit, 0.3f, NavArea::AllAreas));
}

TEST(NavMeshBuilder, VolumesFillSolidsAndRelabelAreas) {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {10, 10}, 0);
    in.AddBox({-5, 1, 0}, {4, 2, 4});  // a platform, walkable on top, solid inside
    // The box reaches from 1 m below the floor to 1 m above it, so the ground at y = 0 lies well
    // inside. It changes the area of ground that is already there.
    in.volumes.push_back({{3, -1, -2}, {7, 1, 2}, NavArea::Beach});
    auto world = navtest::BuildWorld(in);
    ASSERT_TRUE(world);
    NavMeshHit hit;
    ASSERT_TRUE(world->SamplePosition({-5, 2, 0}, hit, 0.5f, NavArea::AllAreas));
    EXPECT_NEAR(hit.position.y, 2, 0.2f);
    // The point is inside the platform, which spans x -7 to -3 and z -2 to 2. Its top and the
    // floor beside it are both 2 m away, out of reach of the 0.5 m search.
    EXPECT_FALSE(world->SamplePosition({-5, 0, 0}, hit, 0.5f, NavArea::AllAreas));
    ASSERT_TRUE(world->SamplePosition({5, 0, 0}, hit, 0.5f, NavArea::AllAreas));
    // The hit reports its area as a single bit, in the form area masks use, and not as the area
    // number.
    EXPECT_EQ(hit.mask, 1 << NavArea::Beach);
    ASSERT_TRUE(world->SamplePosition({0, 0, 5}, hit, 0.5f, NavArea::AllAreas));
    EXPECT_EQ(hit.mask, 1 << NavArea::Walkable);
}

TEST(NavMeshBuilder, CityBlocksBuildOnManyTilesAndConnect) {
    // 300 m of streets between 20 m blocks; the full 1.5 km city is timed in the benchmarks.
    NavMeshBuildInput in = BlockCity(300, 20, 10);
    NavMeshBakedData data;
    std::string error;
    NavMeshBuildStats stats;
    ASSERT_TRUE(NavMeshBuilder::Build(in, data, &error, &stats)) << error;
    EXPECT_GT(stats.tiles, 100);
    EXPECT_GE(stats.layers, stats.tiles / 2);
    auto world = NavMeshWorld::Create(data, &error);
    ASSERT_TRUE(world) << error;
    EXPECT_GT(world->tileCount(), 100);
    EXPECT_GT(world->triangleCount(), world->tileCount());

    NavMeshPath path;
    ASSERT_TRUE(world->CalculatePath({5, 0, 5}, {275, 0, 275}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // Along streets, never far from the straight diagonal's length.
    EXPECT_GT(path.Length(), 270 * 1.4142f - 1);
    // Both ends lie mid-street, 270 m apart on each axis. The straight line is about 382 m and the
    // route with one right-angled turn is 540 m; a path along the streets that cuts corners falls
    // between them.
    EXPECT_LT(path.Length(), 270 * 2.0f + 1);
    NavMeshHit hit;
    // The first block covers 10 to 30 on both axes, so the nearest street is 5 m away.
    EXPECT_FALSE(world->SamplePosition({25, 0, 25}, hit, 0.5f, NavArea::AllAreas));  // inside a block
}

TEST(NavMeshBuilder, MeshesArePlacedByTheirMatrixAndBadOnesRefused) {
    // A 10 x 10 floor of one quad, moved 100 m along x and turned a quarter round y.
    const std::vector<Vector3> verts{{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    const std::vector<int> tris{0, 1, 2, 0, 2, 3};
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-5, -5}, {5, 5}, 0);
    // The scale acts first, then the turn, then the move. Local x of -5 to 5 becomes -10 to 10 and
    // ends up along world z, so the floor covers x 95 to 105 and z -10 to 10.
    ASSERT_TRUE(in.AddMesh(verts, tris, Matrix4x4::TRS({100, 0, 0}, Quaternion::Euler(0, 90, 0), {2, 1, 1}),
                           NavArea::Footpath));
    EXPECT_EQ(in.areas.size(), in.indices.size() / 3);
    // The mesh has four vertices, so index 4 is one past the end. The next call fails because two
    // indices do not make a triangle.
    EXPECT_FALSE(in.AddMesh(verts, {0, 1, 4}, Matrix4x4::identity()));
    EXPECT_FALSE(in.AddMesh(verts, {0, 1}, Matrix4x4::identity()));
    // Six indices from the quad and six from the accepted mesh: the refused ones must not leave
    // part of themselves behind.
    EXPECT_EQ(in.indices.size(), 12u);
    auto world = navtest::BuildWorld(in);
    ASSERT_TRUE(world);
    NavMeshHit hit;
    // Scaled 2x along its own x, which the quarter turn lays along world z.
    ASSERT_TRUE(world->SamplePosition({100, 0, 8}, hit, 0.3f, NavArea::AllAreas));
    EXPECT_EQ(hit.mask, 1 << NavArea::Footpath);
    // This is 3 m outside the floor, but would be on it if the scale had gone along world x (90 to
    // 110).
    EXPECT_FALSE(world->SamplePosition({108, 0, 0}, hit, 0.3f, NavArea::AllAreas));
}

TEST(NavMeshBuilder, HashFollowsGeometryAreasAndSettings) {
    NavMeshBuildInput a = navtest::PlaneWithWall();
    const std::uint64_t h = NavMeshBuilder::Hash(a);
    // The input is built a second time, so the hash has to come from the contents and not from
    // where they sit in memory.
    EXPECT_EQ(NavMeshBuilder::Hash(navtest::PlaneWithWall()), h);
    NavMeshBuildInput moved = a;
    moved.vertices[3].x += 0.01f;
    NavMeshBuildInput area = a;
    area.areas[0] = NavArea::Road;
    NavMeshBuildInput radius = a;
    radius.settings.agentRadius = 0.5f;
    for (const NavMeshBuildInput* in : {&moved, &area, &radius}) EXPECT_NE(NavMeshBuilder::Hash(*in), h);
}

TEST(NavMeshBakedData, BlobRoundTripsAndDamageIsReported) {
    NavMeshBakedData data;
    ASSERT_TRUE(NavMeshBuilder::Build(navtest::PlaneWithWall(), data));
    const std::vector<std::uint8_t> blob = data.Serialize();

    NavMeshBakedData back;
    std::string error;
    ASSERT_TRUE(NavMeshBakedData::Deserialize(blob.data(), blob.size(), back, &error)) << error;
    EXPECT_EQ(back.layers, data.layers);
    EXPECT_EQ(back.sourceHash, data.sourceHash);
    auto w1 = NavMeshWorld::Create(data);
    auto w2 = NavMeshWorld::Create(back);
    ASSERT_TRUE(w1 && w2);
    EXPECT_EQ(w1->polygonCount(), w2->polygonCount());

    // Takes the bytes by value so a caller can hand over a temporary or keep its own copy. A
    // refusal must give a message and leave the output alone, which the 99 shows.
    auto fails = [](std::vector<std::uint8_t> b, const char* what) {
        NavMeshBakedData out;
        out.tilesX = 99;
        std::string err;
        EXPECT_FALSE(NavMeshBakedData::Deserialize(b.data(), b.size(), out, &err)) << what;
        EXPECT_FALSE(err.empty()) << what;
        EXPECT_EQ(out.tilesX, 99) << what;
    };
    std::vector<std::uint8_t> flipped = blob;
    // Xor with a non-zero value changes the byte whatever it held before.
    flipped[flipped.size() / 2] ^= 0x5a;
    fails(flipped, "flipped byte");
    fails(std::vector<std::uint8_t>(blob.begin(), blob.begin() + static_cast<long>(blob.size()) - 7), "truncated");
    fails({}, "empty");
    std::vector<std::uint8_t> foreign = blob;
    foreign[0] = 'X';
    fails(foreign, "foreign");
    // Bytes after the last layer, with the head's size and checksum made to match.
    std::vector<std::uint8_t> longer = blob;
    longer.insert(longer.end(), {1, 2, 3, 4});
    // The head takes 24 bytes, with the body size at offset 8 and the checksum at 16; the body
    // follows. The new size counts the four added bytes, and the sum runs over the body only, byte
    // by byte, so the order of the bytes matters.
    std::uint64_t bodySize = longer.size() - 24, sum = 1469598103934665603ull;
    for (std::size_t i = 24; i < longer.size(); ++i) sum = (sum ^ longer[i]) * 1099511628211ull;
    std::memcpy(longer.data() + 8, &bodySize, 8);
    std::memcpy(longer.data() + 16, &sum, 8);
    fails(longer, "data after the last layer");

    // A blob whose checksum matches but whose layer grid cannot be right is refused before
    // Detour ever sees it.
    struct Grid {
        const char* what;
        void (*edit)(dtTileCacheLayerHeader&);
    };
    // The usable range includes its last cell, so maxx may be width - 1 at most and setting it to
    // width is one column too far.
    const Grid grids[] = {
        {"zero width", [](dtTileCacheLayerHeader& h) { h.width = 0; }},
        {"zero height", [](dtTileCacheLayerHeader& h) { h.height = 0; }},
        {"usable range past the grid", [](dtTileCacheLayerHeader& h) { h.maxx = h.width; }},
        {"inverted usable range", [](dtTileCacheLayerHeader& h) { h.miny = static_cast<unsigned char>(h.maxy + 1); }},
        {"inverted heights", [](dtTileCacheLayerHeader& h) { h.hmin = static_cast<unsigned short>(h.hmax + 1); }},
        {"inverted bounds", [](dtTileCacheLayerHeader& h) { h.bmin[0] = h.bmax[0] + 1.0f; }},
    };
    for (const Grid& g : grids) {
        NavMeshBakedData crafted = data;
        ASSERT_FALSE(crafted.layers.empty());
        dtTileCacheLayerHeader h;
        // The header lies uncompressed at the front of the layer's bytes. Copying it out and back
        // avoids reading a struct through a byte buffer that has no promised alignment.
        std::memcpy(&h, crafted.layers[0].data(), sizeof(h));
        g.edit(h);
        std::memcpy(crafted.layers[0].data(), &h, sizeof(h));
        // Serializing after the edit puts the altered header under a fresh checksum, so the
        // refusal has to come from the check of the grid itself.
        fails(crafted.Serialize(), g.what);
    }
}

// A layer whose header is right but whose walk links are not: the world refuses it with a
// message instead of handing it to the contour tracing, which would read off the layer or
// divide by a contour without corners.
TEST(NavMeshWorld, LayersWithBrokenWalkLinksAreRefused) {
    NavMeshBakedData data;
    ASSERT_TRUE(NavMeshBuilder::Build(navtest::PlaneWithWall(), data));
    ASSERT_FALSE(data.layers.empty());
    struct Case {
        const char* what;
        // Edits the link bytes of a w x h layer; false when the layer has no cell to edit.
        bool (*edit)(unsigned char* cons, int w, int h);
    };
    const Case cases[] = {
        {"a link off the layer's edge",
         [](unsigned char* cons, int, int) {
             cons[0] |= 1 << 0 | 1 << 3;  // the corner cell links west and south, off the grid
             return true;
         }},
        {"a one-way link",
         [](unsigned char* cons, int w, int h) {
             for (int i = 0; i < w * h; ++i)
                 if (cons[i] & (1 << 2)) {  // this cell links east; the east one forgets it
                     // Reading i + 1 is fine because the layer is still as baked: a cell in the
                     // last column has no link east, so the neighbour is in the same row.
                     cons[i + 1] &= static_cast<unsigned char>(~(1 << 0));
                     return true;
                 }
             return false;
         }},
        {"every cell linked every way",
         [](unsigned char* cons, int w, int h) {
             // Sets the four link bits and leaves the upper four, which Detour uses for portals to
             // neighbouring tiles, as they were baked.
             for (int i = 0; i < w * h; ++i) cons[i] |= 0xf;
             return true;
         }},
    };
    NavLayerCompressor comp;
    dtTileCacheAlloc alloc;
    for (const Case& c : cases) {
        NavMeshBakedData crafted = data;
        std::vector<std::uint8_t>& bytes = crafted.layers[0];
        dtTileCacheLayer* layer = nullptr;
        ASSERT_TRUE(dtStatusSucceed(
            dtDecompressTileCacheLayer(&alloc, &comp, bytes.data(), static_cast<int>(bytes.size()), &layer)));
        const int w = layer->header->width, h = layer->header->height;
        // The links are stored compressed, so they can only be edited in the unpacked layer. The
        // result is kept because an edit that found no cell would leave a good layer, and the case
        // would prove nothing.
        const bool edited = c.edit(layer->cons, w, h);
        unsigned char* packed = nullptr;
        int packedSize = 0;
        const dtStatus st = dtBuildTileCacheLayer(&comp, layer->header, layer->heights, layer->areas, layer->cons,
                                                  &packed, &packedSize);
        // Freed before the two checks below, since a failing ASSERT leaves the test at once and
        // would leak the layer.
        dtFreeTileCacheLayer(&alloc, layer);
        ASSERT_TRUE(edited) << c.what;
        ASSERT_TRUE(dtStatusSucceed(st)) << c.what;
        // The packed bytes belong to Detour's allocator, so they are copied into the bake first
        // and then released with dtFree.
        bytes.assign(packed, packed + packedSize);
        dtFree(packed);

        // It passes the file's own checks, so only the world can catch it.
        const std::vector<std::uint8_t> blob = crafted.Serialize();
        NavMeshBakedData back;
        std::string error;
        ASSERT_TRUE(NavMeshBakedData::Deserialize(blob.data(), blob.size(), back, &error)) << c.what << ": " << error;
        // Emptied so that the text searched below can only come from Create.
        error.clear();
        EXPECT_EQ(NavMeshWorld::Create(back, &error), nullptr) << c.what;
        EXPECT_NE(error.find("could not be turned into polygons"), std::string::npos) << c.what << ": " << error;
    }
    // The untouched bake still loads.
    EXPECT_NE(NavMeshWorld::Create(data), nullptr);
}

TEST(NavLayerCompressor, RoundTripsAndRefusesDamagedStreams) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::vector<unsigned char>> inputs;
    inputs.push_back(std::vector<unsigned char>(1, 9));
    inputs.push_back(std::vector<unsigned char>(5000, 3));  // one long run
    std::vector<unsigned char> noise(3000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    inputs.push_back(noise);
    std::vector<unsigned char> mixed;
    // Runs of 1 to 9 equal bytes with values 0 to 3, so the codec keeps switching between short
    // runs and single bytes. The noise above covers data that hardly repeats.
    for (int i = 0; i < 400; ++i)
        mixed.insert(mixed.end(), static_cast<std::size_t>(rng() % 9 + 1), static_cast<unsigned char>(rng() % 4));
    inputs.push_back(mixed);

    NavLayerCompressor comp;
    for (const auto& in : inputs) {
        const int n = static_cast<int>(in.size());
        // Sized by the codec's own worst case, which the noise puts to the test: data that does
        // not shrink must still fit.
        std::vector<unsigned char> packed(static_cast<std::size_t>(comp.maxCompressedSize(n)));
        int packedSize = 0;
        ASSERT_TRUE(
            dtStatusSucceed(comp.compress(in.data(), n, packed.data(), static_cast<int>(packed.size()), &packedSize)));
        std::vector<unsigned char> out(in.size());
        int outSize = 0;
        ASSERT_TRUE(dtStatusSucceed(comp.decompress(packed.data(), packedSize, out.data(), n, &outSize)));
        EXPECT_EQ(outSize, n);
        EXPECT_EQ(out, in);
        // Damaged streams: cut short inside a block, or asking for more than the buffer holds.
        if (packedSize > 2) {
            EXPECT_TRUE(dtStatusFailed(comp.decompress(packed.data(), 1, out.data(), n, &outSize)));
            // The buffer really holds n bytes and only the stated limit is halved, for example
            // 2500 for the run of 5000. The codec must go by the limit it is told and stop with a
            // failure.
            EXPECT_TRUE(dtStatusFailed(comp.decompress(packed.data(), packedSize, out.data(), n / 2, &outSize)));
        }
    }
    // The worst case may add less than 100 bytes to 5000, about 2 percent, so buffers sized by it
    // stay close to the raw size.
    EXPECT_LT(comp.maxCompressedSize(5000), 5100);
}

}  // namespace
}  // namespace kd
