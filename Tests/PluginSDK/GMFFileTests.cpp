/*
 * Round-trips GMF models through memory and disk and checks that damaged bytes are refused. Fill
 * builds a model in code, Image saves it to a byte string, and LoadResult loads such a string and
 * turns the outcome into text. The corruption tests patch a good image, so they depend on its
 * layout: magic, version, zero-terminated JSON properties, then four pairs of count and offset
 * leading to length-prefixed records.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "PluginSDK/GMFFile.h"
#include "PluginSDK/MemReader.h"
#include "PluginSDK/MemWriter.h"

using namespace Orvex::PluginSDK;
namespace fs = std::filesystem;

namespace
{
	std::string Image(GMFFile& file, int32_t flags = 0)
	{
		MemWriter writer;
		file.Save(writer, flags);
		return std::string(static_cast<const char*>(writer.Data()), writer.GetSize());
	}

	// Goes through memcpy since the words after the properties text need not be aligned: in an
	// empty file the first one sits at offset 13.
	uint64_t Word(const std::string& image, std::size_t offset)
	{
		uint64_t value = 0;
		std::memcpy(&value, image.data() + offset, 8);
		return value;
	}

	// What loading the bytes does: "true", "false", or the text of what it threw.
	std::string LoadResult(GMFFile& file, const std::string& image)
	{
		// The reader works on the bytes of image without a copy, so image has to outlive it. A
		// failed read prints its message as well as throwing it, hence the capture; gtest allows
		// one stdout capture at a time, so callers must not have one open.
		MemReader reader(image.data(), image.size());
		testing::internal::CaptureStdout();
		std::string result;
		try
		{
			result = file.Load(reader) ? "true" : "false";
		}
		catch (const char* text)
		{
			result = text;
		}
		catch (const std::exception& error)
		{
			result = std::string("exception: ") + error.what();
		}
		testing::internal::GetCapturedStdout();
		return result;
	}

	void* Copy(const std::string& bytes)
	{
		void* block = std::malloc(bytes.size());
		std::memcpy(block, bytes.data(), bytes.size());
		return block;
	}

	// A texture, a material, a mesh with a quad and two nodes, one of them a model with levels.
	void Fill(GMFFile& file)
	{
		(*file.properties)["generator"] = "tests";
		(*file.properties)["scale"] = 1.5;
		// Passing the file to the constructor enters the object in that file's list, so a test
		// finds it again through file.textures, file.meshes or file.nodes.
		GMFTexture* texture = new GMFTexture(&file);
		texture->path = u"Textures/w\xe4ll\xD83D\xDE00.png";
		texture->data = Copy("\x89PNG fake image");
		texture->size = 15;
		GMFMaterial* material = new GMFMaterial(&file);
		material->path = u"Materials/wall.mat";
		const std::string json = R"({"material":{"color":[1,0,0,1]}})";
		material->data = Copy(json);
		material->size = json.size();
		GMFMesh* mesh = new GMFMesh(&file, 3);
		mesh->AddVertex(0, 0, 0, 0, 0, 1, 0, 0);
		mesh->AddVertex(1, 0, 0, 0, 0, 1, 1, 0);
		mesh->AddVertex(1, 2, 0, 0, 0, 1, 1, 1);
		// Only this vertex passes the ninth argument, so the round trip covers both a set extra
		// and the default of 127.
		mesh->AddVertex(0, 2, -3, 0, 0, 1, 0, 1, 5.0f);
		EXPECT_EQ(mesh->AddPrimitive(0, 1, 2), 0);
		EXPECT_EQ(mesh->AddPrimitive(0, 2, 3), 1);
		mesh->SetMaterial(material);
		EXPECT_TRUE(mesh->UpdateTangents(0));
		GMFNode* root = new GMFNode(&file, 0);
		root->name = u"Root";
		root->SetPosition(1.0, 2.0, 3.0);
		root->SetRotation(10.0f, 20.0f, 30.0f);
		GMFNode* model = new GMFNode(&file, 1);
		model->name = u"M\xf6del";
		model->SetParent(root);
		model->SetScale(2, 2, 2);
		model->SetColor(0.5f, 0.25f, 1, 1);
		GMFLod* lod = model->AddLod();
		ASSERT_NE(lod, nullptr);
		// Links go by id, not by pointer, and ids count from 1 in each list, so the first mesh is
		// 1 even though a texture and a material came before it.
		lod->AddMesh(mesh->id);
		EXPECT_NE(model->AddLod(), nullptr);
		EXPECT_EQ(root->AddLod(), nullptr);
	}
}

TEST(GMFFileTest, AnEmptyFileSavesToItsHeader)
{
	GMFFile file;
	const std::string image = Image(file);
	// 8 bytes of magic and version, 5 of "null" with its zero, and four pairs of 16 make 77.
	ASSERT_EQ(image.size(), 77u);
	EXPECT_EQ(image.substr(0, 4), "GMF2");
	EXPECT_EQ(image.substr(8, 5), std::string("null\0", 5));
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(Word(image, 13 + 16 * i), 0u);
		EXPECT_EQ(Word(image, 21 + 16 * i), 77u);
	}
	GMFFile loaded;
	EXPECT_EQ(LoadResult(loaded, image), "true");
	EXPECT_TRUE(loaded.properties->is_null());
	EXPECT_TRUE(loaded.textures.empty() && loaded.meshes.empty() && loaded.nodes.empty());
}

TEST(GMFFileTest, AFullFileSurvivesSaveLoadSaveByteForByte)
{
	GMFFile file;
	Fill(file);
	const std::string image = Image(file);
	GMFFile loaded;
	ASSERT_EQ(LoadResult(loaded, image), "true");
	EXPECT_EQ(Image(loaded), image);

	ASSERT_EQ(loaded.textures.size(), 1u);
	EXPECT_EQ(loaded.textures[0]->path, std::u16string(u"Textures/w\xe4ll\xD83D\xDE00.png"));
	EXPECT_EQ(std::string(static_cast<const char*>(loaded.textures[0]->data), loaded.textures[0]->size), "\x89PNG fake image");
	EXPECT_EQ((*loaded.properties)["generator"], "tests");
	ASSERT_EQ(loaded.meshes.size(), 1u);
	const GMFMesh& mesh = *loaded.meshes[0];
	EXPECT_EQ(mesh.material, 1);
	ASSERT_EQ(mesh.vertices.size(), 4u);
	EXPECT_EQ(mesh.vertices[3].extra, 5.0f);
	EXPECT_EQ(mesh.vertices[0].extra, 127.0f);
	// Fill never calls UpdateBounds, yet the loaded mesh has bounds: -3 is the lowest z of the
	// four vertices, 2 the highest y, and 1 the middle of 0 and 2.
	EXPECT_FLOAT_EQ(mesh.bounds.min[2], -3.0f);
	EXPECT_FLOAT_EQ(mesh.bounds.max[1], 2.0f);
	EXPECT_FLOAT_EQ(mesh.bounds.center[1], 1.0f);
	// u runs along +x on the first triangle.
	EXPECT_FLOAT_EQ(mesh.vertices[0].tangent[0], 1.0f);
	ASSERT_EQ(loaded.nodes.size(), 2u);
	EXPECT_EQ(loaded.nodes[1]->parent, 1);
	EXPECT_EQ(loaded.nodes[1]->name, std::u16string(u"M\xf6del"));
	// Only the transform setters that were called leave a flag; the parent and colour set on this
	// node add none.
	EXPECT_EQ(loaded.nodes[1]->flags, GMFNode::SCALE);
	EXPECT_EQ(loaded.nodes[0]->flags, GMFNode::POSITION | GMFNode::ROTATION);
	ASSERT_EQ(loaded.nodes[1]->lods.size(), 2u);
	EXPECT_EQ(loaded.nodes[1]->lods[0]->meshes, std::vector<int32_t>{1});
	EXPECT_EQ(loaded.nodes[0]->lods.size(), 0u);

	// The release flag lets go of the mesh arrays once written, without changing the image.
	GMFFile again;
	Fill(again);
	EXPECT_EQ(Image(again, GMFFile::SAVE_RELEASE_MESHES), image);
	EXPECT_TRUE(again.meshes[0]->vertices.empty() && again.meshes[0]->indices.empty());
}

TEST(GMFFileTest, ForeignOrDamagedImagesAreRefused)
{
	GMFFile file;
	Fill(file);
	const std::string image = Image(file);
	GMFFile loaded;
	std::string magic = image;
	magic[3] = '3';
	EXPECT_EQ(LoadResult(loaded, magic), "false");
	for (int32_t version : {199, 201})
	{
		std::string other = image;
		std::memcpy(other.data() + 4, &version, 4);
		EXPECT_EQ(LoadResult(loaded, other), "false");
	}
	EXPECT_TRUE(loaded.textures.empty());

	// Every cut of the image fails cleanly.
	for (std::size_t size = 0; size < image.size(); ++size)
	{
		const std::string result = LoadResult(loaded, image.substr(0, size));
		ASSERT_NE(result, "true") << size;
	}

	// Properties start at byte 8 and end with a zero, so the pairs start right after. The dump
	// arguments must match those Save uses, or the offsets below point at the wrong words.
	const std::size_t header = 8 + (*file.properties).dump(9, ' ', false).size() + 1;
	// A count far beyond the bytes there, an offset past the end, a record length of 0 and one
	// reaching past the end.
	auto patched = [&](std::size_t offset, uint64_t value) {
		std::string bad = image;
		std::memcpy(bad.data() + offset, &value, 8);
		return LoadResult(loaded, bad);
	};
	// The pairs follow one another in 16-byte steps: the texture count is at header, its offset at
	// header + 8, the mesh offset at header + 40 and the node offset at header + 56.
	EXPECT_EQ(patched(header, UINT64_MAX), "Invalid GMF record.");
	EXPECT_EQ(patched(header + 8, image.size() + 1), "Invalid GMF record.");
	const uint64_t textures = Word(image, header + 8);
	EXPECT_EQ(patched(textures, 0), "Invalid GMF record.");
	EXPECT_EQ(patched(textures, image.size()), "Invalid GMF record.");
	// A mesh claiming more vertices than its record holds.
	const uint64_t meshes = Word(image, header + 40);
	std::string many = image;
	const uint32_t vertices = 0x10000000;
	// The vertex count lies 68 bytes into the record, behind its 8-byte length. The record length
	// itself stays right, so it is the read of the vertices that has to fail.
	std::memcpy(many.data() + meshes + 8 + 4 + 4 + 52, &vertices, 4);
	EXPECT_EQ(LoadResult(loaded, many), "Memory accessed outside of bounds.");
	// A wide name without a zero unit before its record ends runs into the end of the record,
	// not into the next one.
	const uint64_t nodes = Word(image, header + 56);
	const uint64_t length = Word(image, nodes);
	std::string unterminated = image;
	// The length counts from the record's own start, length word included, so nodes + length is
	// the first byte not to touch. The fill begins 16 bytes in and leaves no zero unit up to
	// there.
	for (uint64_t i = nodes + 16; i < nodes + length; ++i) unterminated[i] = 'x';
	EXPECT_EQ(LoadResult(loaded, unterminated), "Memory accessed outside of bounds.");

	// Properties that are no JSON.
	std::string text = "GMF2";
	const int32_t version = 200;
	text.append(reinterpret_cast<const char*>(&version), 4);
	text += std::string("{broken", 8) + std::string(64, '\0');
	EXPECT_EQ(LoadResult(loaded, text).rfind("exception:", 0), 0u);
}

TEST(GMFFileTest, MeshHelpersFollowTheirRules)
{
	GMFFile file;
	GMFMesh& lines = *new GMFMesh(&file, 2);
	lines.AddVertex(0, 0, 0, 0, 0, 1, 0, 0);
	lines.AddVertex(1, 0, 0, 0, 0, 1, 1, 0);
	EXPECT_EQ(lines.AddPrimitive(0, 1), 0);
	EXPECT_EQ(lines.AddPrimitive(1, 0), 1);
	// With two corners a primitive spans no surface to take a tangent from; the refusal also
	// leaves the vertices as they were.
	EXPECT_FALSE(lines.UpdateTangents(0));
	EXPECT_EQ(lines.vertices[0].tangent[0], 0.0f);
	GMFMesh& empty = *new GMFMesh(&file, 3);
	EXPECT_EQ(empty.id, 2);
	EXPECT_FALSE(empty.UpdateBounds());
	EXPECT_FALSE(empty.UpdateTangents(2));
	// Indices outside the vertex list are skipped.
	empty.AddPrimitive(0, 5, 9);
	EXPECT_TRUE(empty.UpdateTangents(0));
}

TEST(GMFFileTest, SaveFileReplacesTheFileWhole)
{
	const fs::path dir = fs::temp_directory_path() / ("orvex-gmf-" + std::to_string(::getpid()));
	fs::create_directories(dir);
	GMFFile file;
	Fill(file);
	const fs::path target = dir / "model.gmf";
	ASSERT_TRUE(file.SaveFile(std::u16string(u"") + std::u16string(target.u16string())));
	std::ifstream in(target, std::ios::binary);
	const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(written, Image(file));
	EXPECT_FALSE(file.SaveFile((dir / "missing" / "model.gmf").string()));
	std::size_t files = 0;
	for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
	EXPECT_EQ(files, 1u) << "no temporary file left behind";
	// Up to the system's limit of 255 bytes a name saves; one byte more is refused.
	for (const std::size_t length : {200u, 240u, 255u, 256u})
	{
		// Four characters go to ".gmf", so length is that of the whole name. At 255 bytes a
		// temporary name can't be made by appending to it, since that would itself be too long.
		const fs::path named = dir / (std::string(length - 4, 'n') + ".gmf");
		EXPECT_EQ(file.SaveFile(named.string()), length <= 255) << length;
		// The overload with an error code answers false for the 256-byte name, where the plain one
		// would throw.
		std::error_code unnamed;
		EXPECT_EQ(fs::exists(named, unnamed), length <= 255) << length;
	}
	files = 0;
	for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
	EXPECT_EQ(files, 4u) << "no temporary file left behind";
	fs::remove_all(dir);
}

TEST(GMFFileTest, PropertiesNestedTooDeeplyAreRefusedOnLoadAndSave)
{
	auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
	// Builds the file by hand, as Save can't be used to write properties it refuses.
	auto image = [](const std::string& properties) {
		std::string text = "GMF2";
		const int32_t version = 200;
		text.append(reinterpret_cast<const char*>(&version), 4);
		text += properties + '\0';
		for (int i = 0; i < 4; ++i)
		{
			// The text grows by 16 each round while 16 * (4 - i) shrinks by as much, so all four
			// offsets name the end of the file. With 512 levels the pairs start at 8 + 1024 + 1 =
			// 1033, and each offset is 1097.
			const uint64_t count = 0, offset = text.size() + 16 * (4 - i);
			text.append(reinterpret_cast<const char*>(&count), 8);
			text.append(reinterpret_cast<const char*>(&offset), 8);
		}
		return text;
	};

	// The deepest file that loads saves again and reloads the same.
	GMFFile deepest;
	ASSERT_EQ(LoadResult(deepest, image(nested(512))), "true");
	GMFFile again;
	ASSERT_EQ(LoadResult(again, Image(deepest)), "true");
	EXPECT_EQ(*again.properties, *deepest.properties);
	GMFFile loaded;
	EXPECT_EQ(LoadResult(loaded, image(nested(513))), "GMF properties nested too deeply.");
	EXPECT_EQ(LoadResult(loaded, image("{\"a\":" + nested(100000) + "}")), "GMF properties nested too deeply.");

	// Properties built in code to any depth make Save fail with its message, never overflow or throw.
	const fs::path dir = fs::temp_directory_path() / ("orvex-gmf-deep-" + std::to_string(::getpid()));
	fs::create_directories(dir);
	for (int levels : {513, 100000})
	{
		GMFFile file;
		*file.properties = nlohmann::json::parse(nested(levels));
		// nlohmann's dump calls itself for each level, so the depth has to be known before any
		// text is made.
		MemWriter writer;
		testing::internal::CaptureStdout();
		EXPECT_FALSE(file.Save(writer)) << levels;
		EXPECT_FALSE(file.SaveFile((dir / "deep.gmf").string())) << levels;
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "GMF properties nested too deeply.GMF properties nested too deeply.");
	}
	EXPECT_TRUE(fs::is_empty(dir)) << "a failed save leaves no file";
	fs::remove_all(dir);
}
