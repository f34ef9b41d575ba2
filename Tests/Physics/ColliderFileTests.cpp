/*
 * Checks how colliders are read from and written to files, in the binary form that opens with
 * "PHY" and in the JSON form. Images are built in memory by PhyImage or ColliderFileText and
 * handed to Load or ReadJson, while the fixture tests put them in a temporary folder and go
 * through LoadCollider, Save, Reload and LoadModel. The rule behind many cases is that a refused
 * binary load leaves the collider with the kind and description it had. Printing is off for the
 * run, and ColliderFilePrinted turns it on just for the call whose messages are checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Platform/Dialogs.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// Keeps message boxes and log lines out of the run. The settings are global to the process, so
	// a test that needs the printed text has to switch printing on itself and off again.
	struct ColliderFileQuiet : ::testing::Environment
	{
		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
		}
	};
	// The variable exists for its initialiser, which registers the environment during static
	// initialisation, ahead of the tests. Google Test takes ownership of the object, so nothing
	// here deletes it.
	const auto* const ColliderFileQuietEnvironment = ::testing::AddGlobalTestEnvironment(new ColliderFileQuiet);

	// The lines printed while the call runs.
	template <typename Call>
	std::vector<std::string> ColliderFilePrinted(Call&& call)
	{
		// Printing has to be on before the call, since the environment turned it off, and the
		// capture has to begin before the call as well.
		SetPrintEnabled(true);
		testing::internal::CaptureStdout();
		call();
		// Fetching the text also ends the capture. Google Test allows one capture of stdout at a
		// time, so the next use of this helper depends on it.
		std::istringstream text(testing::internal::GetCapturedStdout());
		SetPrintEnabled(false);
		std::vector<std::string> lines;
		// getline drops the line ends and gives no extra entry for the last one, so two printed
		// lines make exactly two entries and the tests can compare counts.
		for (std::string line; std::getline(text, line);) lines.push_back(line);
		return lines;
	}

	// A binary ".phy" image built value by value.
	class PhyImage
	{
	public:
		explicit PhyImage(int32_t version = 2)
		{
			// The length of 4 takes in the terminating zero, so the mark is "PHY\0". With the four
			// bytes of the version the header is 8 bytes long.
			stream->Write("PHY", 4);
			stream->WriteInt(version);
		}
		// Returns the image itself so that calls can be chained on a temporary, in the order the
		// values must have in the file.
		PhyImage& Int(int32_t value)
		{
			stream->WriteInt(value);
			return *this;
		}
		PhyImage& Floats(std::initializer_list<float> values)
		{
			for (const float value : values) stream->WriteFloat(value);
			return *this;
		}
		// Rewinds, because writing leaves the stream at its end and Load would find nothing there.
		// The caller gets a share of the same stream, not a copy, which is why it outlives the
		// temporary PhyImage of a chained expression.
		std::shared_ptr<Stream> Start()
		{
			stream->Seek(0);
			return stream;
		}

	private:
		std::shared_ptr<BufferStream> stream = CreateBufferStream();
	};

	// Takes the length from the string and not from a terminating zero, so it serves for binary
	// bytes as well as for JSON text.
	std::shared_ptr<Stream> ColliderFileText(const std::string& text)
	{
		auto stream = CreateBufferStream();
		stream->Write(text.data(), text.size());
		stream->Seek(0);
		return stream;
	}

	// A collider read from the JSON description of a ".phy" file.
	std::shared_ptr<Collider> ColliderFileFromJson(const std::string& collider)
	{
		auto read = std::make_shared<Collider>();
		read->Reset();
		// The braces add the outer "collider" key that the file form has around the description. A
		// failure is recorded without leaving the function, since ASSERT macros cannot be used
		// where a value is returned.
		EXPECT_TRUE(read->Load(ColliderFileText("{\"collider\": " + collider + "}"), 0)) << collider;
		return read;
	}

	// A folder of its own for the test, removed with it.
	class ColliderFileTest : public ::testing::Test
	{
	protected:
		std::string folder;

		void SetUp() override
		{
			// mkdtemp overwrites the six X characters in place, so this must be a writable array
			// and not a pointer to a literal.
			char name[] = "/tmp/ColliderFileTest-XXXXXX";
			// A fatal failure in SetUp skips the test body. Otherwise an empty folder name would
			// send the test's files to the root directory.
			ASSERT_NE(mkdtemp(name), nullptr);
			folder = name;
		}

		void TearDown() override
		{
			std::system(("rm -rf '" + folder + "'").c_str());
		}

		WString Path(const std::string& name) const
		{
			return Utf8ToUtf16(folder + "/" + name);
		}

		void Write(const std::string& name, const std::string& bytes) const
		{
			// The temporary stream closes at the end of the statement, so the bytes are in the
			// file before the next line loads it. An existing file of that name is replaced, which
			// the reload test relies on.
			std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
		}

		// The shared sample box model under a name of the test's.
		void Copy(const std::string& name) const
		{
			std::ifstream sample(OrvexTest::TestDataDir() + "/gltf/Box/Box.gltf", std::ios::binary);
			std::ostringstream bytes;
			bytes << sample.rdbuf();
			// An absent sample reads as no bytes at all and is reported here. The assertion leaves
			// this function only; the calling test goes on.
			ASSERT_FALSE(bytes.str().empty());
			Write(name, bytes.str());
		}

		void Write(const std::string& name, const std::shared_ptr<Stream>& stream) const
		{
			// Sized from the whole stream and read from its start, so the result does not depend
			// on where the stream stood.
			std::string bytes(stream->GetSize(), '\0');
			stream->Seek(0);
			stream->Read(bytes.data(), bytes.size());
			Write(name, bytes);
		}
	};
}

// After the header comes the number of entries, then for each one a kind and its values. Kinds 1
// (box) and 4 (sphere) take nine floats: offset, rotation in degrees, size. Kind 5 (hull) takes a
// point count and the points. Kind 6 (mesh) takes a vertex count, a triangle count, the vertices
// and three indices per triangle.
TEST(ColliderFileBinaryTest, EntriesBecomeTheirPrimitivesOrACompound)
{
	auto box = std::make_shared<Collider>();
	box->Reset();
	ASSERT_TRUE(box->Load(PhyImage().Int(1).Int(1).Floats({0, 1, 0, 0, 45, 0, 2, 2, 2}).Start(), 0));
	EXPECT_EQ(box->kind, COLLIDER_BOX);
	EXPECT_TRUE(box->physicsShape->box);
	EXPECT_EQ(box->physicsShape->offset, Vec3(0, 1, 0));
	EXPECT_EQ(box->physicsShape->rotation, Vec3(0, 45, 0));
	EXPECT_EQ(box->physicsShape->size, Vec3(2));
	// The collider's own fields follow, so main-thread queries see the box.
	EXPECT_EQ(box->offset, Vec3(0, 1, 0));
	// The box is 2 high and raised by 1, so its top is at 1 + 1 = 2. Turned by 45 degrees about Y,
	// its 2 by 2 base reaches half its diagonal along X, which is the square root of 2, about
	// 1.414.
	EXPECT_NEAR(box->GetBounds().max.y, 2.0f, 0.05f);
	EXPECT_NEAR(box->GetBounds().max.x, 1.414f, 0.05f);

	auto pair = std::make_shared<Collider>();
	pair->Reset();
	ASSERT_TRUE(pair->Load(PhyImage().Int(2).Int(1).Floats({0, 0, 0, 0, 0, 0, 1, 1, 1}).Int(4).Floats({3, 0, 0, 0, 0, 0, 2, 2, 2}).Start(), 0));
	// Two entries need a compound, while the single box above became the collider itself.
	EXPECT_EQ(pair->kind, COLLIDER_COMPOUND);
	ASSERT_EQ(pair->physicsShape->subshapes.size(), 2u);
	EXPECT_TRUE(pair->physicsShape->subshapes[0]->box);
	EXPECT_TRUE(pair->physicsShape->subshapes[1]->sphere);
	ASSERT_EQ(pair->subShapes.size(), 2u);
	EXPECT_EQ(pair->subShapes[1]->kind, COLLIDER_SPHERE);

	// Three hull points make nothing; an unknown kind reads nothing; four points make the hull.
	auto hull = std::make_shared<Collider>();
	hull->Reset();
	// The kind 9 entry must consume nothing after its kind number, or the following 5 and 4 would
	// not be taken as a hull of four points. One entry of the three survives, so the result is a
	// hull and not a compound.
	ASSERT_TRUE(hull->Load(PhyImage().Int(3).Int(5).Int(3).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Int(9).Int(5).Int(4)
								 .Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1})
								 .Start(),
		0));
	EXPECT_EQ(hull->kind, COLLIDER_CONVEXHULL);
	EXPECT_TRUE(hull->physicsShape->hull);
	EXPECT_EQ(hull->physicsShape->points.size(), 12u);

	// A triangle with a repeated corner is dropped.
	auto mesh = std::make_shared<Collider>();
	mesh->Reset();
	// Five vertices and three triangles: 0 1 2, then 3 3 4 with its repeated corner, then 2 1 0.
	// Two are kept, each with three corners of three floats, which gives 18 values.
	ASSERT_TRUE(mesh->Load(PhyImage().Int(1).Int(6).Int(5).Int(3)
								 .Floats({0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 2, 0, 1})
								 .Int(0).Int(1).Int(2).Int(3).Int(3).Int(4).Int(2).Int(1).Int(0)
								 .Start(),
		0));
	EXPECT_EQ(mesh->kind, COLLIDER_MESH);
	ASSERT_EQ(mesh->physicsShape->points.size(), 18u);
	// Value 9 opens the second kept triangle. Its first corner is vertex 2, at (0, 0, 1), so x is
	// 0 here and z is 1 two values on. Had the repeated triangle stayed, x would be 2.
	EXPECT_EQ(mesh->physicsShape->points[9], 0.0f);
	EXPECT_EQ(mesh->physicsShape->points[11], 1.0f);
}

TEST(ColliderFileBinaryTest, UnsupportedVersionIsReportedEvenWhenQuiet)
{
	auto collider = std::make_shared<Collider>();
	collider->Reset();
	// LOAD_QUIET does not silence this message, and the comparison with a list of one shows that
	// nothing else is printed beside it.
	const auto lines = ColliderFilePrinted([&] { EXPECT_FALSE(collider->Load(PhyImage(3).Int(0).Start(), LOAD_QUIET)); });
	EXPECT_EQ(lines, (std::vector<std::string>{"Error: Unsupported shape file version."}));
}

TEST(ColliderFileBinaryTest, HostileCountsFailAndKeepTheShape)
{
	// Each image fails at a different point of the read. The counts of 1 << 30 matter for their
	// products: at 12 bytes a vertex that is 12 * 2^30 bytes, which wraps to 0 in 32-bit
	// arithmetic and would look as if it fitted. Index 3 with three vertices is the first index
	// out of range. The text image is given its length of 10 because it holds zero bytes; it ends
	// after two of the count's four bytes.
	const struct
	{
		const char* name;
		std::shared_ptr<Stream> image;
	} cases[] = {
		{"huge count", PhyImage().Int(INT32_MAX).Int(1).Start()},
		{"negative count", PhyImage().Int(-1).Start()},
		{"no count", PhyImage().Start()},
		{"cut inside the count", ColliderFileText(std::string("PHY\0\2\0\0\0\1\0", 10))},
		{"box past the end", PhyImage().Int(1).Int(1).Floats({0, 0, 0}).Start()},
		{"hull past the end", PhyImage().Int(1).Int(5).Int(1000).Floats({0, 0, 0, 1, 1, 1}).Start()},
		{"vertex count past the end", PhyImage().Int(1).Int(6).Int(1 << 30).Int(1).Floats({0, 0, 0}).Start()},
		{"triangles past the end", PhyImage().Int(1).Int(6).Int(3).Int(1 << 30).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Int(0).Int(1).Int(2).Start()},
		{"index equal to the vertex count", PhyImage().Int(1).Int(6).Int(3).Int(1).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Int(0).Int(1).Int(3).Start()},
		{"negative index", PhyImage().Int(1).Int(6).Int(3).Int(1).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Int(0).Int(-1).Int(2).Start()},
	};
	for (const auto& c : cases)
	{
		// A fresh sphere for each case, so that one case cannot hide damage done by another.
		// Comparing the shape pointers shows that the very same description is still in place, not
		// an equal new one.
		const auto kept = CreateSphereCollider(2.0f);
		const auto shape = kept->physicsShape;
		EXPECT_FALSE(kept->Load(c.image, 0)) << c.name;
		EXPECT_EQ(kept->kind, COLLIDER_SPHERE) << c.name;
		EXPECT_EQ(kept->physicsShape, shape) << c.name;
	}
}

TEST(ColliderFileJsonTest, EntriesTakeTheirDefaultsAndNumbersOnly)
{
	// In the JSON form a single entry still makes a compound of one, unlike the binary form. The
	// missing size becomes 1 on each axis.
	const auto sphere = ColliderFileFromJson(R"({"subShapes": [{"shape": "SPHERE"}]})");
	EXPECT_EQ(sphere->kind, COLLIDER_COMPOUND);
	ASSERT_EQ(sphere->subShapes.size(), 1u);
	EXPECT_EQ(sphere->subShapes[0]->kind, COLLIDER_SPHERE);
	EXPECT_EQ(sphere->subShapes[0]->size, Vec3(1));

	// A cylinder given two sizes takes its first for the third, so [2, 5] becomes (2, 5, 2). In
	// the box's size the text "x" is not a number, so that axis keeps the default of 1 and the
	// later 4 keeps its place.
	const auto cylinder = ColliderFileFromJson(R"({"subShapes": [{"shape": "CYLINDER", "size": [2, 5]}, {"shape": "BOX", "size": [3, "x", 4]}]})");
	ASSERT_EQ(cylinder->subShapes.size(), 2u);
	EXPECT_EQ(cylinder->subShapes[0]->kind, COLLIDER_CYLINDER);
	EXPECT_EQ(cylinder->subShapes[0]->size, Vec3(2, 5, 2));
	EXPECT_EQ(cylinder->subShapes[1]->size, Vec3(3, 1, 4));
	EXPECT_EQ(cylinder->physicsShape->subshapes.size(), 2u);
	EXPECT_TRUE(cylinder->physicsShape->compound);

	// Names are exact; a hull keeps whole points, a mesh whole triangles.
	const auto mixed = ColliderFileFromJson(R"({"subShapes": [{"shape": "sphere"}, {"offset": [1, 2, 3]},
		{"shape": "CONVEXHULL", "vertices": [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 9]},
		{"shape": "MESH", "vertices": [0, 0, 0, 1, 0, 0, 0, 1, "no", 0, 7]}]})");
	// Two of the four entries make nothing: the one with a lower-case name and the one without a
	// shape.
	ASSERT_EQ(mixed->subShapes.size(), 2u);
	// Thirteen numbers hold four whole points, so the last number is left out and 12 remain.
	EXPECT_EQ(mixed->subShapes[0]->points.size(), 12u);
	EXPECT_EQ(mixed->subShapes[1]->kind, COLLIDER_MESH);
	// The list has eleven values, ten of them numbers. Either way there is one whole triangle of
	// nine floats and a remainder that is dropped.
	EXPECT_EQ(mixed->subShapes[1]->points.size(), 9u);

	// No list: a compound of nothing. Not an object: refused.
	EXPECT_TRUE(ColliderFileFromJson("{}")->subShapes.empty());
	auto refused = std::make_shared<Collider>();
	EXPECT_FALSE(refused->ReadJson(nlohmann::json::array(), nullptr, 0));
}

TEST(ColliderFileJsonTest, CompanionHoldsThePointsWhenGiven)
{
	const auto hull = CreateConvexHullCollider(std::vector<Vec3>{Vec3(0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1)});
	nlohmann::json inline_;
	ASSERT_TRUE(hull->WriteJson(inline_, nullptr, 0));
	EXPECT_EQ(inline_["subShapes"][0]["shape"], "CONVEXHULL");
	EXPECT_EQ(inline_["subShapes"][0]["vertices"].size(), 15u);
	EXPECT_FALSE(inline_["subShapes"][0].contains("vertexCount"));

	auto companion = CreateBufferStream();
	// Four bytes already in the companion make the stored offset 4 instead of 0, so the test can
	// tell an offset from a constant. The five points of 12 bytes follow, for 64 bytes in all.
	companion->WriteInt(77);
	nlohmann::json stored;
	ASSERT_TRUE(hull->WriteJson(stored, companion, 0));
	EXPECT_EQ(stored["subShapes"][0]["vertexCount"], 5);
	EXPECT_EQ(stored["subShapes"][0]["vertices"], 4);
	EXPECT_EQ(companion->GetSize(), 4u + 5 * 12);
	nlohmann::json ascii;
	// SAVE_ASCII keeps the points inside the JSON even though a companion is given.
	ASSERT_TRUE(hull->WriteJson(ascii, companion, SAVE_ASCII));
	EXPECT_TRUE(ascii["subShapes"][0]["vertices"].is_array());

	auto back = std::make_shared<Collider>();
	back->Reset();
	// The companion is not rewound first, so the points have to be found by the stored offset.
	ASSERT_TRUE(back->ReadJson(stored, companion, 0));
	ASSERT_EQ(back->subShapes.size(), 1u);
	EXPECT_EQ(back->subShapes[0]->points, hull->points);

	// References the companion cannot answer.
	for (const char* entry : {R"({"shape": "MESH", "vertices": 4})", R"({"shape": "MESH", "vertices": 4, "vertexCount": 2})",
			 R"({"shape": "MESH", "vertices": 4, "vertexCount": 6})", R"({"shape": "MESH", "vertices": 4, "vertexCount": 4611686018427387904})",
			 R"({"shape": "MESH", "vertices": 100, "vertexCount": 3})"})
	{
		auto failed = std::make_shared<Collider>();
		failed->Reset();
		// A good box goes in front of the bad entry, so one subshape must remain. The entries lack
		// a count, have too few vertices for a triangle, need 4 + 6 * 12 = 76 bytes of the 64,
		// give 2^62 vertices, whose byte size wraps to 0 in 64 bits, or start past the end.
		const auto value = nlohmann::json::parse(std::string(R"({"subShapes": [{"shape": "BOX"}, )") + entry + "]}");
		EXPECT_FALSE(failed->ReadJson(value, companion, 0)) << entry;
		// What was read before stays.
		EXPECT_EQ(failed->subShapes.size(), 1u) << entry;
	}
	// The stored form holds an offset in place of the points, so without the companion it cannot
	// be read.
	auto orphan = std::make_shared<Collider>();
	EXPECT_FALSE(orphan->ReadJson(stored, nullptr, 0));
}

TEST_F(ColliderFileTest, SavedSphereLoadsBackAsACompoundOfOne)
{
	ASSERT_TRUE(CreateSphereCollider(2.0f)->Save(Path("ball.phy"), 0));
	const nlohmann::json saved = LoadJson(Path("ball.phy"));
	EXPECT_EQ(saved["collider"]["subShapes"][0]["shape"], "SPHERE");
	// The file holds full sizes, not radii: a radius of 2 is written as 4 on each axis.
	EXPECT_EQ(saved["collider"]["subShapes"][0]["size"], nlohmann::json::array({4.0, 4.0, 4.0}));

	const auto loaded = LoadCollider(Path("ball.phy"), LOAD_QUIET);
	ASSERT_TRUE(loaded);
	EXPECT_EQ(loaded->kind, COLLIDER_COMPOUND);
	ASSERT_EQ(loaded->subShapes.size(), 1u);
	EXPECT_EQ(loaded->subShapes[0]->size, Vec3(4));
	EXPECT_NEAR(loaded->GetBounds().max.x, 2.0f, 0.05f);
	EXPECT_GT(loaded->fileTime, 0u);

	// One collider per path in any letter case while it lives; unmanaged loads are their own.
	EXPECT_EQ(LoadCollider(Path("BALL.PHY"), LOAD_QUIET), loaded);
	EXPECT_NE(LoadCollider(Path("ball.phy"), LOAD_QUIET | LOAD_UNMANAGED), loaded);
	// Save does not make the missing folder, so it has to report failure.
	EXPECT_FALSE(CreateSphereCollider(1.0f)->Save(Path("missing/ball.phy"), 0));
}

TEST_F(ColliderFileTest, UnreadableFilesNameTheirPathOnce)
{
	// Both texts are valid JSON, but in one the top value is not an object and in the other the
	// "collider" value is not. They fail after parsing, which is a different path from the missing
	// file below.
	Write("array.phy", "[1, 2]");
	Write("string.phy", R"({"collider": "box"})");
	for (const char* name : {"array.phy", "string.phy"})
	{
		const WString path = Path(name);
		const auto lines = ColliderFilePrinted([&] { EXPECT_FALSE(LoadCollider(path)); });
		ASSERT_EQ(lines.size(), 2u) << name;
		EXPECT_EQ(lines[1], "Error: Failed to load collider \"" + path.ToUtf8() + "\"");
		EXPECT_TRUE(ColliderFilePrinted([&] { EXPECT_FALSE(LoadCollider(path, LOAD_QUIET)); }).empty());
	}
	const auto missing = ColliderFilePrinted([&] { EXPECT_FALSE(LoadCollider(Path("none.phy"))); });
	// One line more than for the unreadable files, because the failed read is reported as well.
	ASSERT_EQ(missing.size(), 3u);
	EXPECT_EQ(missing[1], "Error: Failed to read file \"" + Path("none.phy").ToUtf8() + "\".");
}

TEST_F(ColliderFileTest, ReloadKeepsTheShapeWhenTheFileTurnsBad)
{
	Write("crate.phy", PhyImage().Int(1).Int(1).Floats({0, 0, 0, 0, 0, 0, 1, 2, 3}).Start());
	const auto crate = LoadCollider(Path("crate.phy"), LOAD_QUIET);
	ASSERT_TRUE(crate);
	EXPECT_EQ(crate->size, Vec3(1, 2, 3));
	// The same path now holds one hull that claims 1 << 30 points and has none, so Reload fails
	// after the header and the counts have been read.
	Write("crate.phy", PhyImage().Int(1).Int(5).Int(1 << 30).Start());
	EXPECT_FALSE(crate->Reload(LOAD_QUIET));
	EXPECT_EQ(crate->kind, COLLIDER_BOX);
	EXPECT_EQ(crate->size, Vec3(1, 2, 3));
}

TEST_F(ColliderFileTest, ModelBesideAColliderFileGetsIt)
{
	Copy("rock.gltf");
	Write("rock.phy", R"({"collider": {"subShapes": [{"shape": "BOX", "size": [1, 2, 1]}]}})");
	// Both names could belong to the model. Getting the box and not this sphere shows that the
	// extension is replaced rather than added to.
	Write("rock.gltf.phy", R"({"collider": {"subShapes": [{"shape": "SPHERE"}]}})");
	const auto model = LoadModel(nullptr, Path("rock.gltf"), LOAD_QUIET);
	ASSERT_TRUE(model);
	ASSERT_TRUE(model->base);
	const auto shape = model->base->model->collider;
	ASSERT_TRUE(shape);
	ASSERT_EQ(shape->subShapes.size(), 1u);
	EXPECT_EQ(shape->subShapes[0]->kind, COLLIDER_BOX);
	EXPECT_EQ(model->collider, shape);

	// A bad collider file is ignored.
	Copy("pebble.gltf");
	// Three bytes are too few for the binary header and are not JSON either. The model must still
	// load, just without a collider.
	Write("pebble.phy", "PHY");
	const auto pebble = LoadModel(nullptr, Path("pebble.gltf"), LOAD_QUIET);
	ASSERT_TRUE(pebble);
	EXPECT_FALSE(pebble->collider);
}

TEST(ColliderFileBinaryTest, DamagedImagesAreReadOrRefusedWhole)
{
	// Good images of both forms, each byte then changed, or the image cut short, at random.
	std::vector<std::string> images;
	for (const auto& image : {PhyImage().Int(2).Int(6).Int(3).Int(1).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Int(0).Int(1).Int(2).Int(5).Int(4)
								  .Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1})
								  .Start(),
			 ColliderFileText(R"({"collider": {"subShapes": [{"shape": "MESH", "vertices": [0, 0, 0, 1, 0, 0, 0, 1, 0]}, {"shape": "BOX"}]}})")})
	{
		std::string bytes(image->GetSize(), '\0');
		// Both streams were handed over at their start, so no seek is needed before reading them
		// whole.
		image->Read(bytes.data(), bytes.size());
		images.push_back(bytes);
	}
	// The fixed seed repeats the same damage from run to run with a given standard library, so a
	// round number printed on failure can be looked into.
	std::mt19937 random(121);
	int32_t accepted = 0;
	for (int32_t round = 0; round < 2000; ++round)
	{
		// The two images take turns: even rounds damage the binary one, odd rounds the JSON one.
		std::string bytes = images[size_t(round) % images.size()];
		// Each fifth round cuts the image to a length from 0 up to the full length, both included,
		// so a cut may also leave it whole.
		if (round % 5 == 0)
			bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(random));
		else
		{
			// One to three bytes are changed. The distribution includes its upper end, hence the
			// size less 1.
			for (int32_t n = 0; n < 1 + round % 3; ++n)
				bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)] = char(random());
		}
		const auto collider = CreateBoxCollider(1, 2, 3);
		const auto shape = collider->physicsShape;
		if (collider->Load(ColliderFileText(bytes), LOAD_QUIET))
		{
			// An accepted image may hold any shape, so only refused ones can be compared with the
			// box from before.
			++accepted;
			continue;
		}
		ASSERT_EQ(collider->physicsShape, shape) << round;
		ASSERT_EQ(collider->size, Vec3(1, 2, 3)) << round;
	}
	// Damage in the point values is still a file; damage in the counts is not.
	EXPECT_GT(accepted, 0);
	EXPECT_LT(accepted, 2000);
}
