/*
 * Feeds glTF documents to the model loader, as JSON text, packed binary containers and sample
 * files, and checks what comes out. Small builders make a document from raw bytes, accessors and a
 * primitive; the fixture runs the loader on it with its output captured and leaves the results in
 * shared fields. Read fills the content with primitives, meshes, materials, textures, nodes and
 * scenes, while Load also builds the tree of models from it. Both replace the fields first, so a
 * value needed across two loads must be copied out. Most expected numbers follow from mirroring X
 * and reversing the winding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/ShaderFamily.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Files/Base64.h"
#include "Classes/Files/File.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/Path.h"
#include "Classes/Loaders/GLTFModelLoader.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "LoadersTestSupport.h"
#include "TestPaths.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;
using Core::GLTFContent;
using Core::GLTFModelLoader;
using Core::GLTFPrimitiveData;
using LoadersTest::PrintedLines;
using nlohmann::json;

namespace
{
	std::filesystem::path GLTFModelLoaderTestSample(const std::string& name)
	{
		return std::filesystem::path(OrvexTest::TestDataDir()) / "gltf" / name / (name + ".gltf");
	}

	// Opened in binary mode so that the bytes reach the loader as they are on disk, carriage
	// returns included. A file that cannot be opened gives an empty string, which then shows up as
	// a failed read.
	std::string GLTFModelLoaderTestFile(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	std::vector<uint8_t> GLTFModelLoaderTestBytes(const std::string& text)
	{
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	// A GLB holding the document and, when there is one, the first buffer's bytes as its binary
	// chunk (that buffer's uri dropped), as a packer writes it.
	std::vector<uint8_t> GLTFModelLoaderTestPack(json document)
	{
		// Stays empty when the document has no buffers. The binary chunk is still written then, as
		// a bare eight-byte header of length zero, and ContainerAndVersion relies on that when it
		// cuts the last eight bytes off.
		std::string binary;
		if (document.contains("buffers") && !document["buffers"].empty())
		{
			// The first buffer must carry a base64 data uri: everything after the first comma is
			// decoded. Further buffers would keep their own uris.
			const std::string uri = document["buffers"][0]["uri"];
			binary = Base64Decode(uri.substr(uri.find(',') + 1));
			document["buffers"][0].erase("uri");
		}
		// Serialised after the uri is dropped, so the text has its final length before padding.
		// Both chunks are padded to four bytes, the JSON with spaces, which a parser skips, and
		// the binary with zeros. The buffer's byteLength keeps the unpadded size, so the chunk may
		// be up to three bytes longer than the buffer declares.
		std::string text = document.dump();
		while (text.size() % 4 != 0) text += ' ';
		while (binary.size() % 4 != 0) binary += '\0';
		ByteWriter b;
		// The total length counts 28 bytes besides the payloads: 12 for the file header and 8 for
		// the header of each of the two chunks. With the 28 padded bytes of the minimal document
		// and no binary data it is 56.
		b.U32(FourCC("glTF")).U32(2).U32(uint32_t(28 + text.size() + binary.size()));
		b.U32(uint32_t(text.size())).U32(0x4E4F534A).Raw(GLTFModelLoaderTestBytes(text));
		b.U32(uint32_t(binary.size())).U32(0x004E4942).Raw(GLTFModelLoaderTestBytes(binary));
		return b.data;
	}

	std::string GLTFModelLoaderTestDataUri(const std::vector<uint8_t>& bytes, const std::string& kind = "data:application/octet-stream;base64,")
	{
		return kind + Base64Encode(bytes.data(), uint32_t(bytes.size()));
	}

	// A document of one buffer holding the bytes, one view over all of them and the accessors
	// given; one mesh of one primitive whose attributes and indices name those accessors.
	json GLTFModelLoaderTestDocument(const std::vector<uint8_t>& bytes, const json& accessors, const json& primitive)
	{
		// There are no nodes or scenes here, so the result suits Read but gives Build nothing to
		// place. The view covers the bytes as they are at the time of the call, so index data and
		// the like must be appended before it; accessors and views may be added to the returned
		// document afterwards.
		json document = {{"asset", {{"version", "2.0"}}}};
		document["buffers"] = json::array({{{"byteLength", bytes.size()}, {"uri", GLTFModelLoaderTestDataUri(bytes)}}});
		document["bufferViews"] = json::array({{{"buffer", 0}, {"byteLength", bytes.size()}}});
		document["accessors"] = accessors;
		document["meshes"] = json::array({{{"primitives", json::array({primitive})}}});
		return document;
	}

	// Appends the value's bytes as they lie in memory, without alignment padding. glTF data is
	// little-endian, so this matches the format on a little-endian host.
	template <typename T>
	void GLTFModelLoaderTestPut(std::vector<uint8_t>& bytes, T value)
	{
		const auto* raw = reinterpret_cast<const uint8_t*>(&value);
		bytes.insert(bytes.end(), raw, raw + sizeof(T));
	}

	std::vector<uint8_t> GLTFModelLoaderTestFloats(std::initializer_list<float> values)
	{
		std::vector<uint8_t> bytes;
		for (float v : values) GLTFModelLoaderTestPut(bytes, v);
		return bytes;
	}

	// Holds the loader and the results of the latest run. GoogleTest makes a new fixture for each
	// test, so nothing carries over between tests, but within one test the same loader object
	// serves every call.
	class GLTFModelLoaderTest : public TempDirTest
	{
	protected:
		std::shared_ptr<GLTFModelLoader> loader = std::make_shared<GLTFModelLoader>();
		std::shared_ptr<ModelBase> asset = std::make_shared<ModelBase>();
		GLTFContent content;
		std::vector<std::string> printed;

		// Runs the reading stage alone. Content and asset are replaced before the loader starts,
		// so what is found afterwards comes from this call even when it fails. An empty path
		// leaves the stream without a folder to resolve buffer files against, which is enough for
		// documents that embed their data.
		bool Read(const std::vector<uint8_t>& bytes, const std::u16string& path = u"", int32_t flags = 0)
		{
			bool result = false;
			content = GLTFContent();
			asset = std::make_shared<ModelBase>();
			printed = PrintedLines([&] { result = loader->Read(StreamOf(bytes, path), *asset, flags, content); });
			return result;
		}

		bool Read(const json& document)
		{
			return Read(GLTFModelLoaderTestBytes(document.dump()));
		}

		// The whole load, keeping what each stage made.
		bool Load(const std::vector<uint8_t>& bytes, const std::u16string& path = u"", int32_t flags = 0)
		{
			// The second stage runs only when the first succeeds, because of the short-circuit in
			// the lambda. After a failure the asset is the fresh one made here, so a null model on
			// it means that no tree was handed over.
			bool result = false;
			content = GLTFContent();
			asset = std::make_shared<ModelBase>();
			printed = PrintedLines([&] { result = loader->Read(StreamOf(bytes, path), *asset, flags, content) && loader->Build(*asset, flags, content); });
			return result;
		}

		bool Load(const json& document, int32_t flags = 0)
		{
			return Load(GLTFModelLoaderTestBytes(document.dump()), u"", flags);
		}

		bool LoadSample(const std::string& name)
		{
			// The sample's own path travels with its bytes, so relative uris in it can be resolved
			// next to it.
			const auto path = GLTFModelLoaderTestSample(name);
			return Load(GLTFModelLoaderTestBytes(GLTFModelLoaderTestFile(path)), Wide(path));
		}

		std::shared_ptr<Model> Top() const
		{
			// Null when nothing was built, or when the asset's top entity is not a Model.
			return std::dynamic_pointer_cast<Model>(asset->model);
		}

		bool ReadSample(const std::string& name)
		{
			const auto path = GLTFModelLoaderTestSample(name);
			return Read(GLTFModelLoaderTestBytes(GLTFModelLoaderTestFile(path)), Wide(path));
		}

		// The reference points into the current content and dangles after the next Read or Load
		// unless the pointer was copied elsewhere. A missing mesh or primitive throws from at()
		// and fails the test instead of reading out of bounds.
		const GLTFPrimitiveData& Primitive(size_t mesh = 0, size_t primitive = 0)
		{
			return *content.primitives.at(mesh).at(primitive);
		}

		bool Printed(const std::string& line) const
		{
			return std::find(printed.begin(), printed.end(), line) != printed.end();
		}
	};
}

TEST_F(GLTFModelLoaderTest, SamplesReadWithMirroredXAndReversedWinding)
{
	for (const char* name : {"Triangle", "TriangleWithoutIndices", "AnimatedTriangle", "SimpleMeshes", "SimpleSkin", "Box", "BoxTextured", "BoxVertexColors", "BoxAnimated", "RiggedSimple", "Cameras", "MultipleScenes", "TextureCoordinateTest"})
	{
		EXPECT_TRUE(ReadSample(name)) << name;
		EXPECT_FALSE(content.meshes.empty()) << name;
		// Shader families are looked up in the current folder and may be missing there.
		for (const auto& line : printed)
		{
			if (line.find("Shaders/") == std::string::npos) ADD_FAILURE() << name << ": " << line;
		}
	}

	// CRLF files: the indexed triangle is turned over, its first corner mirrored in X.
	ASSERT_TRUE(ReadSample("Triangle"));
	// Mirroring one axis turns every triangle inside out, so the winding has to be reversed with
	// it to keep the faces pointing outwards. Indices from an index accessor are reversed end to
	// end: 0, 1, 2 becomes 2, 1, 0.
	EXPECT_EQ(Primitive().indices, (std::vector<uint32_t>{2, 1, 0}));
	EXPECT_EQ(Primitive().vertices.at(1).position, Vec3(-1, 0, 0));
	// No normals in the file: made from the faces, facing +Z as the triangle faces in the file.
	EXPECT_FALSE(Primitive().hasnormals);
	const auto& mesh = *content.meshes.at(0).at(0);
	EXPECT_EQ(mesh.vertices.at(0).normal, Vec3(0, 0, 1));
	// The corner at X = 1 in the file sits at -1 after mirroring, so the bounds must be taken from
	// the converted positions; bounds of the file's own positions would start at X = 0.
	EXPECT_EQ(mesh.bounds.min, Vec3(-1, 0, 0));

	// Nodes and scenes as the file gives them.
	ASSERT_TRUE(ReadSample("MultipleScenes"));
	// The scene number and the node lists stay zero-based indices into the file's arrays: scene 1
	// is the default and its single root is node 1.
	EXPECT_EQ(content.scene, 1);
	EXPECT_EQ(content.scenes, (std::vector<std::vector<int32_t>>{{0}, {1}}));
	ASSERT_TRUE(ReadSample("Box"));
	ASSERT_EQ(content.nodes.size(), 2u);
	EXPECT_TRUE(content.nodes[0].hasmatrix);
	// The sixteen numbers are still in the file's column-major order at this stage, with no
	// mirroring applied. Element 6 is column 1, row 2; a transposed matrix would have this -1 at
	// element 9. The conversion to the engine's space comes with the build.
	EXPECT_EQ(content.nodes[0].matrix[6], -1.0f);
	EXPECT_EQ(content.nodes[0].children, std::vector<int32_t>{1});
	EXPECT_EQ(content.nodes[1].mesh, 0);

	// Without an index accessor the indices are generated, and the last two corners of each
	// triangle are swapped. That gives 0, 2, 1, which is the same cycle as the 2, 1, 0 of the
	// indexed triangle, begun at another corner.
	ASSERT_TRUE(ReadSample("TriangleWithoutIndices"));
	EXPECT_EQ(Primitive().indices, (std::vector<uint32_t>{0, 2, 1}));

	// Byte indices, five meshes, every triangle kept.
	ASSERT_TRUE(ReadSample("TextureCoordinateTest"));
	ASSERT_EQ(content.primitives.size(), 5u);
	EXPECT_EQ(Primitive().indices.size(), 6u);
	EXPECT_EQ(content.materials.size(), 5u);
	EXPECT_FALSE(content.materials.at(0)->GetFaceCulling());
}

TEST_F(GLTFModelLoaderTest, BoxColoursAndNormals)
{
	ASSERT_TRUE(ReadSample("Box"));
	ASSERT_EQ(content.materials.size(), 1u);
	// The base colour factor is linear already and reaches the material as the file gives it.
	EXPECT_EQ(content.materials[0]->GetColor(), Vec4(0.8f, 0.0f, 0.0f, 1.0f));
	// These compare pointers: the mesh, the content and the asset share one material object, so a
	// change made through one is seen through the others.
	EXPECT_EQ(content.meshes[0][0]->material, content.materials[0]);
	EXPECT_EQ(asset->materials, content.materials);
	const auto& box = Primitive();
	// Six faces of four corners each make 24 vertices, because corners at an edge need a separate
	// normal per face. Two triangles a face make the 36 indices below.
	ASSERT_EQ(box.vertices.size(), 24u);
	EXPECT_TRUE(box.hasnormals);
	// The file's faces start with normals (0, 0, 1) and (0, -1, 0); the ninth vertex's is (1, 0, 0).
	EXPECT_EQ(box.vertices[0].normal, Vec3(0, 0, 1));
	EXPECT_EQ(box.vertices[4].normal, Vec3(0, -1, 0));
	// Normals are mirrored like positions, so the X component alone changes sign: (1, 0, 0)
	// becomes (-1, 0, 0), while the normals along Z and Y above come through as they were.
	EXPECT_EQ(box.vertices[8].normal, Vec3(-1, 0, 0));
	EXPECT_EQ(box.indices.size(), 36u);

	ASSERT_TRUE(ReadSample("BoxVertexColors"));
	for (const auto& vertex : Primitive().vertices) EXPECT_EQ(vertex.color.w, 1.0f);
}

TEST_F(GLTFModelLoaderTest, BinaryFormsGiveTheSameMeshes)
{
	for (const char* name : {"Triangle", "TriangleWithoutIndices", "Box", "BoxVertexColors", "SimpleMeshes"})
	{
		ASSERT_TRUE(ReadSample(name)) << name;
		// Copies the pointers, not the vertices. The copy keeps the first reading alive when the
		// next Read replaces the content, so both readings can be compared side by side.
		const auto text = content.primitives;
		const json document = json::parse(GLTFModelLoaderTestFile(GLTFModelLoaderTestSample(name)));
		// No path is passed here, so the vertex data can only come from the binary chunk.
		// Positions, normals and colours are then compared exactly, since both forms carry the
		// same bytes and take the same conversions.
		ASSERT_TRUE(Read(GLTFModelLoaderTestPack(document))) << name;
		ASSERT_EQ(content.primitives.size(), text.size());
		const auto& a = *text[0][0];
		const auto& b = Primitive();
		EXPECT_EQ(a.indices, b.indices) << name;
		ASSERT_EQ(a.vertices.size(), b.vertices.size()) << name;
		for (size_t i = 0; i < a.vertices.size(); ++i)
		{
			EXPECT_EQ(a.vertices[i].position, b.vertices[i].position) << name;
			EXPECT_EQ(a.vertices[i].normal, b.vertices[i].normal) << name;
			EXPECT_EQ(a.vertices[i].color, b.vertices[i].color) << name;
		}
	}
}

TEST_F(GLTFModelLoaderTest, ContainerAndVersion)
{
	const std::string minimal = R"({"asset": {"version": "2.0"}})";
	// White space before the opening brace is accepted, and a document with nothing but its asset
	// record reads successfully. The failures below are therefore due to their own defect and not
	// to the lack of meshes.
	EXPECT_TRUE(Read(GLTFModelLoaderTestBytes(" \r\n\n\t" + minimal)));

	// A null line means that the read must fail without printing anything; otherwise the given
	// line must be the only one printed.
	struct Case
	{
		const char* what;
		std::vector<uint8_t> bytes;
		const char* line;
	};
	const json document = json::parse(minimal);
	auto glb = GLTFModelLoaderTestPack(document);
	// The minimal document has no binary data, so its last eight bytes are the whole second chunk:
	// a zero length and the type. Cutting them off leaves the total length in the header as it
	// was, eight bytes too large.
	auto onlyjson = std::vector<uint8_t>(glb.begin(), glb.end() - 8);
	auto longjson = glb;
	// Byte 12 is the low byte of the JSON chunk's length, right after the twelve-byte file header.
	// It goes from 28 to 255, far beyond the 56 bytes of the container.
	longjson[12] = 0xFF;
	auto notbin = glb;
	// The last four bytes are the type of the empty binary chunk, so this spoils the type and
	// leaves both lengths correct.
	notbin[glb.size() - 4] = 'X';
	const std::vector<Case> cases = {
		{"four bytes", GLTFModelLoaderTestBytes("{   "), nullptr},
		{"just the magic", GLTFModelLoaderTestBytes("glTF"), nullptr},
		{"byte-order mark", GLTFModelLoaderTestBytes("\xEF\xBB\xBF" + minimal), nullptr},
		{"version 2.1", GLTFModelLoaderTestBytes(R"({"asset": {"version": "2.1"}})"), nullptr},
		{"version as a number", GLTFModelLoaderTestBytes(R"({"asset": {"version": 2.0}})"), nullptr},
		{"no asset", GLTFModelLoaderTestBytes(R"({"scene": 0})"), nullptr},
		{"JSON chunk past the end", longjson, nullptr},
		{"no binary chunk", onlyjson, "Error: Binary chunk ID missing from file."},
		{"other second chunk", notbin, "Error: Binary chunk ID missing from file."},
	};
	for (const auto& c : cases)
	{
		EXPECT_FALSE(Read(c.bytes)) << c.what;
		if (c.line == nullptr) EXPECT_TRUE(printed.empty()) << c.what;
		else EXPECT_EQ(printed, std::vector<std::string>{c.line}) << c.what;
	}

	// A syntax error prints the parser's own text.
	EXPECT_FALSE(Read(GLTFModelLoaderTestBytes(R"({"asset": {"version": "2.0"},})")));
	ASSERT_EQ(printed.size(), 1u);
	// Only a fragment is compared, since the rest of the message is the JSON library's wording and
	// may change with it.
	EXPECT_NE(printed[0].find("parse error"), std::string::npos);

	// Unknown required extensions are named, each once, and the load goes on.
	json required = document;
	// Three extensions are required but two warnings follow, in the file's order:
	// KHR_texture_transform is one the loader knows, so it is passed over.
	required["extensionsRequired"] = {"KHR_draco_mesh_compression", "KHR_texture_transform", "EXT_other"};
	EXPECT_TRUE(Read(required));
	EXPECT_EQ(printed, (std::vector<std::string>{"Warning: glTF extension KHR_draco_mesh_compression is required by the file but not supported by the loader", "Warning: glTF extension EXT_other is required by the file but not supported by the loader"}));
}

TEST_F(GLTFModelLoaderTest, ComponentTypesDecodeToTheirRange)
{
	struct Case
	{
		int componenttype;
		std::vector<uint8_t> bytes;
		float expected;
	};
	// Pads each value with zeros to four bytes, so that the buffer has the same length for each
	// component type while the accessor reads just its first one, two or four bytes.
	auto put = [](auto value) {
		std::vector<uint8_t> bytes;
		GLTFModelLoaderTestPut(bytes, value);
		bytes.resize(4, 0);
		return bytes;
	};
	// Integers are scaled so that their largest value gives 1. A signed byte has one more step
	// below zero than above: -127 / 127 is exactly -1, while -128 / 127 would be about -1.008 and
	// is held at -1. The same goes for -32768 among the 16-bit values.
	const std::vector<Case> cases = {
		{5120, put(int8_t(-128)), -1.0f},
		{5120, put(int8_t(-127)), -1.0f},
		{5120, put(int8_t(127)), 1.0f},
		{5121, put(uint8_t(255)), 1.0f},
		{5122, put(int16_t(-32768)), -1.0f},
		{5123, put(uint16_t(65535)), 1.0f},
		{5123, put(uint16_t(0)), 0.0f},
		{5126, put(0.25f), 0.25f},
		// 32-bit integers have no float value.
		{5125, put(uint32_t(7)), 0.0f},
	};
	for (const auto& c : cases)
	{
		const json accessors = json::array({{{"bufferView", 0}, {"componentType", c.componenttype}, {"count", 1}, {"type", "SCALAR"}}});
		// The primitive has no POSITION, so its one vertex exists because the texture coordinates
		// have one element. A scalar accessor fills the x component, which is the one compared.
		ASSERT_TRUE(Read(GLTFModelLoaderTestDocument(c.bytes, accessors, {{"attributes", {{"TEXCOORD_1", 0}}}}))) << c.componenttype;
		EXPECT_NEAR(Primitive().vertices.at(0).texcoords[1].x, c.expected, 1e-6f) << c.componenttype;
	}

	// An unknown component type is named and its attribute skipped.
	const json accessors = json::array({{{"bufferView", 0}, {"componentType", 5130}, {"count", 1}, {"type", "VEC2"}}});
	// Unlike a bad view or count, an unknown component type does not fail the read. The attribute
	// was the primitive's only one, so no vertices are left.
	EXPECT_TRUE(Read(GLTFModelLoaderTestDocument(put(1.0f), accessors, {{"attributes", {{"TEXCOORD_0", 0}}}})));
	EXPECT_EQ(printed, std::vector<std::string>{"Error: Unknown component type."});
	EXPECT_TRUE(Primitive().vertices.empty());
}

TEST_F(GLTFModelLoaderTest, AttributesReachTheirFields)
{
	// Interleaved: position, then a byte colour and a byte normal, in elements of 20 bytes; the
	// last element ends exactly at the end of the data.
	std::vector<uint8_t> bytes;
	for (int i = 0; i < 3; ++i)
	{
		// Each element takes 12 bytes of position, 4 of colour, 3 of normal and 1 of padding,
		// which makes the stride of 20. Colours therefore start at offset 12 and normals at 16.
		GLTFModelLoaderTestPut(bytes, float(i + 1));
		GLTFModelLoaderTestPut(bytes, 2.0f);
		GLTFModelLoaderTestPut(bytes, 3.0f);
		bytes.insert(bytes.end(), {255, 128, 0, 255, uint8_t(int8_t(-128)), 0, 127, 0});
	}
	// Three elements of 20 bytes give 60. The separate data follows from there: the tangent at 60,
	// three float weights at 76, the joints at 124 and the byte weights at 128, up to a total of
	// 132 bytes.
	const size_t interleaved = bytes.size();
	const auto rest = GLTFModelLoaderTestFloats({1, 0, 0, 1, /* weights */ 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	bytes.insert(bytes.end(), rest.begin(), rest.end());
	bytes.insert(bytes.end(), {3, 1, 0x02, 0x01, 255, 0, 0, 0});

	json document = GLTFModelLoaderTestDocument(bytes, json::array({
		{{"bufferView", 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
		{{"bufferView", 1}, {"byteOffset", 12}, {"componentType", 5121}, {"count", 3}, {"type", "VEC4"}},
		{{"bufferView", 1}, {"byteOffset", 16}, {"componentType", 5120}, {"count", 3}, {"type", "VEC3"}},
		{{"bufferView", 0}, {"byteOffset", interleaved}, {"componentType", 5126}, {"count", 1}, {"type", "VEC4"}},
		{{"bufferView", 0}, {"byteOffset", interleaved + 16}, {"componentType", 5126}, {"count", 3}, {"type", "VEC4"}},
		{{"bufferView", 0}, {"byteOffset", interleaved + 64}, {"componentType", 5121}, {"count", 1}, {"type", "VEC4"}},
		{{"bufferView", 0}, {"byteOffset", interleaved + 68}, {"componentType", 5121}, {"count", 1}, {"type", "VEC4"}},
	}), {{"attributes", {{"POSITION", 0}, {"COLOR_0", 1}, {"NORMAL", 2}, {"TANGENT", 3}, {"WEIGHTS_0", 4}, {"JOINTS_0", 5}}}});
	// Becomes view 1, which the first three accessors already name, so it has to be added before
	// the document is read. View 0 still covers all the bytes and has no stride, so its elements
	// are tightly packed.
	document["bufferViews"].push_back({{"buffer", 0}, {"byteLength", interleaved}, {"byteStride", 20}});
	ASSERT_TRUE(Read(document)) << (printed.empty() ? "" : printed[0]);
	const auto& v = Primitive().vertices;
	// The positions set the count. The tangent and joint accessors hold one element each, so the
	// checks on those fields look at the first vertex.
	ASSERT_EQ(v.size(), 3u);
	EXPECT_EQ(v[2].position, Vec3(-3, 2, 3));
	// The stored colour byte 128 comes back as 128 / 255, about 0.502, so bytes are divided by 255
	// and not by 256.
	EXPECT_NEAR(v[0].color.y, 128.0f / 255.0f, 1e-6f);
	EXPECT_EQ(v[0].color.x, 1.0f);
	EXPECT_EQ(v[0].normal, Vec3(1, 0, 1));
	// Tangents are scaled and not mirrored.
	EXPECT_EQ(v[0].tangent, Vec3(127, 0, 0));
	// Weights are stored on a scale of 0 to 255: 0.5 gives 127.5, which rounds up to 128. Two
	// halves thus add up to 256, so code that uses them must not count on a sum of exactly 255.
	EXPECT_EQ(v[0].boneweights, Vec4(128, 128, 0, 0));
	// All-zero weights stay zero.
	EXPECT_EQ(v[1].boneweights, Vec4(0, 0, 0, 0));
	EXPECT_TRUE(Primitive().skinned);
	EXPECT_EQ(v[0].boneindices[0], 3);
	EXPECT_EQ(v[0].boneindices[2], 2);
	// Three vertices without indices make one triangle, turned over.
	EXPECT_EQ(Primitive().indices, (std::vector<uint32_t>{0, 2, 1}));
	// The engine's vertices carry them all, the file's normals kept.
	const auto& mesh = *content.meshes[0][0];
	// The primitive's data and the mesh made from it are separate vertex lists, so a field added
	// to one must also be carried over to the other; these checks cover that step.
	EXPECT_EQ(mesh.vertices[0].color, v[0].color);
	EXPECT_EQ(mesh.vertices[0].normal, Vec3(1, 0, 1));
	EXPECT_EQ(mesh.vertices[0].boneweights, Vec4(128, 128, 0, 0));
	EXPECT_EQ(mesh.vertices[0].boneindices[2], 2);
	EXPECT_TRUE(mesh.skinned);

	// Weights as unsigned bytes.
	document["meshes"][0]["primitives"][0]["attributes"] = {{"POSITION", 0}, {"WEIGHTS_0", 6}};
	ASSERT_TRUE(Read(document));
	// The byte 255 is read as 1 and stored as 255 again, the same scale that the float weights end
	// on.
	EXPECT_EQ(Primitive().vertices[0].boneweights, Vec4(255, 0, 0, 0));
}

TEST_F(GLTFModelLoaderTest, ModesBecomePointsLinesOrTriangles)
{
	const auto positions = GLTFModelLoaderTestFloats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0});
	const json accessors = json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 7}, {"type", "VEC3"}}});
	struct Case
	{
		int mode;
		int polygonsize;
		std::vector<uint32_t> indices;
	};
	// Seven vertices show what each mode does with a remainder. Mode 1 pairs them and drops the
	// last; mode 3 links neighbours into six segments; mode 2 adds the closing segment 6, 0. Modes
	// 5 and 6 give 7 - 2 = 5 triangles. In a strip every second triangle runs the other way, so
	// the file's second one is 1, 3, 2 and comes out reversed as 2, 3, 1. Points and lines have no
	// winding and keep their order.
	const std::vector<Case> cases = {
		// The seventh vertex makes no triangle.
		{4, 3, {0, 2, 1, 3, 5, 4}},
		{0, 1, {0, 1, 2, 3, 4, 5, 6}},
		{1, 2, {0, 1, 2, 3, 4, 5}},
		{3, 2, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6}},
		{2, 2, {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 0}},
		{5, 3, {0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3, 4, 6, 5}},
		{6, 3, {1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0, 5, 5, 0, 6}},
	};
	for (const auto& c : cases)
	{
		ASSERT_TRUE(Read(GLTFModelLoaderTestDocument(positions, accessors, {{"attributes", {{"POSITION", 0}}}, {"mode", c.mode}}))) << c.mode;
		EXPECT_EQ(Primitive().polygonsize, c.polygonsize) << c.mode;
		EXPECT_EQ(Primitive().indices, c.indices) << c.mode;
		EXPECT_EQ(content.meshes[0][0]->polygonvertices, c.polygonsize);
	}

	// Seven indices give two triangles.
	std::vector<uint8_t> bytes = positions;
	// Seven byte indices and one byte of padding, appended before the document is made so that its
	// buffer and view include them. They start at offset 84, after 21 floats.
	bytes.insert(bytes.end(), {0, 1, 2, 3, 4, 5, 6, 0});
	json indexed = GLTFModelLoaderTestDocument(bytes, accessors, {{"attributes", {{"POSITION", 0}}}, {"indices", 1}});
	indexed["accessors"].push_back({{"bufferView", 0}, {"byteOffset", positions.size()}, {"componentType", 5121}, {"count", 7}, {"type", "SCALAR"}});
	ASSERT_TRUE(Read(indexed));
	// Each whole triangle is reversed end to end, so 3, 4, 5 becomes 5, 4, 3, and the seventh
	// index is dropped.
	EXPECT_EQ(Primitive().indices, (std::vector<uint32_t>{2, 1, 0, 5, 4, 3}));
}

TEST_F(GLTFModelLoaderTest, HostileFilesFailWithTheirRecord)
{
	const auto positions = GLTFModelLoaderTestFloats({0, 0, 0, 1, 0, 0, 1, 1, 0});
	std::vector<uint8_t> bytes = positions;
	// Three byte indices and a padding byte bring the 36 bytes of positions to 40. Index 3 is one
	// past the last of three vertices, which does no harm until a case makes the primitive use
	// this accessor.
	bytes.insert(bytes.end(), {0, 1, 3, 0});
	const json good = [&] {
		json d = GLTFModelLoaderTestDocument(bytes, json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}, {{"bufferView", 0}, {"byteOffset", 36}, {"componentType", 5121}, {"count", 3}, {"type", "SCALAR"}}}), {{"attributes", {{"POSITION", 0}}}});
		return d;
	}();
	// The unchanged document must read, or the failures below would prove nothing about the single
	// change each one makes.
	ASSERT_TRUE(Read(good));

	struct Case
	{
		const char* what;
		std::function<void(json&)> change;
		const char* line;
	};
	// Several numbers sit right at a limit. Four positions need 48 bytes of a 40-byte view, and a
	// view of 41 is one byte too long even when the buffer declares 41 as well. Dropping 12 base64
	// characters leaves 33 bytes. The huge counts and offsets would wrap around if they were added
	// or multiplied before being checked. The float index accessor is cut to one element so that
	// it still fits, which leaves its type as the thing refused.
	const std::vector<Case> cases = {
		{"index past the vertices", [](json& d) { d["meshes"][0]["primitives"][0]["indices"] = 1; }, "Error: glTF mesh 0 has an index past its vertices."},
		{"no such accessor", [](json& d) { d["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 9; }, "Error: glTF mesh 0 names no accessor 9."},
		{"accessor index not a number", [](json& d) { d["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = "0"; }, "Error: glTF mesh 0 names no accessor 9223372036854775807."},
		{"no such view", [](json& d) { d["accessors"][0]["bufferView"] = 4; }, "Error: glTF accessor 0 names no buffer view 4."},
		{"no view at all", [](json& d) { d["accessors"][0].erase("bufferView"); }, "Error: glTF accessor 0 names no buffer view -1."},
		{"no such buffer", [](json& d) { d["bufferViews"][0]["buffer"] = 2; }, "Error: glTF buffer view names no buffer 2."},
		{"huge count", [](json& d) { d["accessors"][0]["count"] = 4000000000000ll; }, "Error: glTF accessor 0 reads past the end of its buffer view."},
		{"count past the view", [](json& d) { d["accessors"][0]["count"] = 4; }, "Error: glTF accessor 0 reads past the end of its buffer view."},
		{"huge accessor offset", [](json& d) { d["accessors"][0]["byteOffset"] = 18446744073709551615ull; }, "Error: glTF accessor 0 reads past the end of its buffer view."},
		{"huge view offset", [](json& d) { d["bufferViews"][0]["byteOffset"] = 9223372036854775807ll; }, "Error: glTF buffer view 0 reaches past the end of its buffer's data."},
		{"view longer than the data", [](json& d) { d["bufferViews"][0]["byteLength"] = 41; d["buffers"][0]["byteLength"] = 41; }, "Error: glTF buffer view 0 reaches past the end of its buffer's data."},
		{"buffer declared shorter", [](json& d) { d["buffers"][0]["byteLength"] = 20; }, "Error: glTF buffer view 0 reaches past the end of its buffer's data."},
		{"truncated data", [](json& d) { std::string uri = d["buffers"][0]["uri"]; d["buffers"][0]["uri"] = uri.substr(0, uri.size() - 12); }, "Error: glTF buffer view 0 reaches past the end of its buffer's data."},
		{"short stride", [](json& d) { d["bufferViews"][0]["byteStride"] = 8; }, "Error: glTF buffer view 0 has a byte stride shorter than its elements."},
		{"matrix attribute", [](json& d) { d["accessors"][0]["type"] = "MAT4"; }, "Error: glTF accessor 0 has a type that cannot be read here."},
		{"float indices", [](json& d) { d["accessors"][1]["componentType"] = 5126; d["accessors"][1]["count"] = 1; d["meshes"][0]["primitives"][0]["indices"] = 1; }, "Error: glTF accessor 1 has a type that cannot be read here."},
		{"unknown mode", [](json& d) { d["meshes"][0]["primitives"][0]["mode"] = 7; }, "Error: glTF mesh 0 has an unknown mode."},
		{"count missing", [](json& d) { d["accessors"][0].erase("count"); }, "Error: glTF accessor 0 lacks a valid \"count\"."},
		{"negative length", [](json& d) { d["bufferViews"][0]["byteLength"] = -1; }, "Error: glTF buffer view 0 lacks a valid \"byteLength\"."},
		{"buffer not an object", [](json& d) { d["buffers"][0] = 1; }, "Error: Buffer must be object."},
		{"view not an object", [](json& d) { d["bufferViews"][0] = 1; }, "Error: BufferView must be object."},
		{"accessor not an object", [](json& d) { d["accessors"][0] = 1; }, "Error: Accessor must be object."},
		{"mesh not an object", [](json& d) { d["meshes"][0] = 1; }, "Error: Mesh must be object."},
		{"material not an object", [](json& d) { d["materials"] = {1}; }, "Error: Material must be object."},
		{"text buffer kind", [](json& d) { d["buffers"][0]["uri"] = "data:text/plain;base64,AAAA"; }, "Error: glTF buffer 0 has a data uri of a kind that holds no buffer."},
		{"no uri in a text file", [](json& d) { d["buffers"][0].erase("uri"); }, "Error: glTF buffer 0 has no data: its uri is empty outside a binary container."},
		{"missing buffer file", [](json& d) { d["buffers"][0]["uri"] = "missing.bin"; }, "Error: glTF buffer 0 cannot be opened: \"missing.bin\"."},
		{"no such texture", [](json& d) { d["materials"] = {{{"normalTexture", {{"index", 0}}}}}; }, "Error: glTF material 0 names no texture 0."},
		{"node not an object", [](json& d) { d["nodes"] = {1}; }, "Error: Node must be object."},
		{"scene not an object", [](json& d) { d["scenes"] = {1}; }, "Error: Scene must be object."},
		{"node names no mesh", [](json& d) { d["nodes"] = {{{"mesh", 1}}}; }, "Error: glTF node 0 names no mesh 1."},
		{"node names no child", [](json& d) { d["nodes"] = {{{"children", {0, 1}}}}; }, "Error: glTF node 0 names no node 1."},
		{"scene names no node", [](json& d) { d["nodes"] = {json::object()}; d["scenes"] = {{{"nodes", {0, -1}}}}; }, "Error: glTF scene 0 names no node -1."},
		{"no such scene", [](json& d) { d["scenes"] = {json::object()}; d["scene"] = 1; }, "Error: glTF file names no scene 1."},
		{"no such image", [](json& d) { d["textures"] = {{{"source", 3}}}; d["materials"] = {{{"normalTexture", {{"index", 0}}}}}; }, "Error: glTF texture 0 names no image 3."},
	};
	for (const auto& c : cases)
	{
		// Each case changes its own copy, so changes do not add up, and exactly one line must come
		// out: a later message caused by the first failure would break the comparison.
		json document = good;
		c.change(document);
		EXPECT_FALSE(Read(document)) << c.what;
		EXPECT_EQ(printed, std::vector<std::string>{c.line}) << c.what;
	}

	// A compressed primitive is left empty; without its members the load fails quietly.
	json compressed = good;
	// The primitive still names a valid POSITION accessor, yet its vertices stay empty: once the
	// compression record is there, the plain attributes are not read.
	compressed["meshes"][0]["primitives"][0]["extensions"] = {{"KHR_draco_mesh_compression", {{"bufferView", 0}, {"attributes", json::object()}}}};
	ASSERT_TRUE(Read(compressed));
	EXPECT_TRUE(Primitive().compressed);
	EXPECT_TRUE(Primitive().vertices.empty());
	compressed["meshes"][0]["primitives"][0]["extensions"]["KHR_draco_mesh_compression"].erase("attributes");
	EXPECT_FALSE(Read(compressed));
	EXPECT_TRUE(printed.empty());
}

// Primitives naming the same accessors read them once: a large accessor named from many places
// costs its size once, and once more only for each other material it is drawn with.
TEST_F(GLTFModelLoaderTest, PrimitivesReadingTheSameAccessorsShareTheirData)
{
	const auto positions = GLTFModelLoaderTestFloats({0, 0, 0, 1, 0, 0, 1, 1, 0});
	json document = GLTFModelLoaderTestDocument(positions, json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}), {{"attributes", {{"POSITION", 0}}}});
	document["materials"] = json::array({json::object()});
	json primitives = json::array();
	// All 48 primitives name one accessor. Numbers 5 and 9 then get a material and number 7
	// another mode, so every reason to share or to split appears once among otherwise equal
	// entries.
	for (int p = 0; p < 48; ++p) primitives.push_back({{"attributes", {{"POSITION", 0}}}});
	primitives[5]["material"] = 0;
	primitives[9]["material"] = 0;
	primitives[7]["mode"] = 0;
	document["meshes"] = json::array({{{"primitives", primitives}}, {{"primitives", {primitives[0]}}}});
	ASSERT_TRUE(Read(document));
	const auto& data = content.primitives;
	const auto& meshes = content.meshes;
	// Pointers are compared, so equal copies would fail here. Sharing reaches across primitives of
	// one mesh and across meshes.
	EXPECT_EQ(data[0][0], data[0][47]);
	EXPECT_EQ(data[0][0], data[1][0]);
	EXPECT_EQ(meshes[0][0], meshes[0][47]);
	EXPECT_EQ(meshes[0][0], meshes[1][0]);
	EXPECT_EQ(meshes[0][0]->vertices.size(), 3u);
	EXPECT_EQ(meshes[0][0]->material, nullptr);
	// Another material: the same reading, a mesh of its own that both of its users share.
	EXPECT_EQ(data[0][5], data[0][0]);
	EXPECT_NE(meshes[0][5], meshes[0][0]);
	EXPECT_EQ(meshes[0][5], meshes[0][9]);
	EXPECT_EQ(meshes[0][5]->material, content.materials[0]);
	// Another mode reads the accessor another way.
	EXPECT_NE(data[0][7], data[0][0]);
	EXPECT_EQ(data[0][7]->polygonsize, 1);
	// Three vertices for the shared mesh, three for its copy with the material and three for the
	// points. Without sharing, the 49 primitives would come to 147.
	EXPECT_EQ(content.vertices, 9);
}

TEST_F(GLTFModelLoaderTest, BufferFilesResolveAgainstTheModel)
{
	const auto positions = GLTFModelLoaderTestFloats({0, 0, 0, 1, 0, 0, 1, 1, 0});
	std::filesystem::create_directories(dir / "model");
	{
		// The inner block closes the stream, which flushes the data to disk before the loader
		// opens the file.
		std::ofstream out(dir / "model" / "tri data.bin", std::ios::binary);
		out.write(reinterpret_cast<const char*>(positions.data()), std::streamsize(positions.size()));
	}
	json document = GLTFModelLoaderTestDocument(positions, json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}), {{"attributes", {{"POSITION", 0}}}});
	// The escaped space must be decoded to match the name on disk, and the name is looked up
	// beside the model's path given to Read.
	document["buffers"][0]["uri"] = "tri%20data.bin";
	const WString before = CurrentDir();
	ASSERT_TRUE(Read(GLTFModelLoaderTestBytes(document.dump()), Wide(dir / "model" / "tri.gltf"))) << (printed.empty() ? "" : printed[0]);
	EXPECT_EQ(Primitive().vertices.at(1).position, Vec3(-1, 0, 0));
	// The folder is compared with the one noted before the read, so resolving the buffer must not
	// leave the process in another directory.
	EXPECT_EQ(CurrentDir(), before);

	// The gltf-buffer kind of data uri holds a buffer too.
	document["buffers"][0]["uri"] = GLTFModelLoaderTestDataUri(positions, "data:application/gltf-buffer;base64,");
	ASSERT_TRUE(Read(document));
	EXPECT_EQ(Primitive().vertices.at(2).position, Vec3(-1, 1, 0));
}

TEST_F(GLTFModelLoaderTest, MaterialsFromTheirRecords)
{
	// The check may be null when the colour is all there is to compare.
	struct Case
	{
		const char* what;
		json material;
		Vec4 color;
		std::function<void(Material&)> check;
	};
	// Some records are converted and not just copied. Glossiness is the opposite of roughness, so
	// 0.25 gives 1 - 0.25 = 0.75. Full transmission takes the alpha of the base colour from 1 to
	// 0, while a factor of 0 changes neither the colour nor the transparency. Blending also turns
	// shadows off, and double-sided turns face culling off.
	const std::vector<Case> cases = {
		{"metallic-roughness", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.5, 0.5, 1}}, {"metallicFactor", 0.25}, {"roughnessFactor", 0.75}}}}, Vec4(0.5f, 0.5f, 0.5f, 1), [](Material& m) {
			 EXPECT_FLOAT_EQ(m.GetMetalness(), 0.25f);
			 EXPECT_FLOAT_EQ(m.GetRoughness(), 0.75f);
			 EXPECT_TRUE(m.GetFaceCulling());
			 EXPECT_FALSE(m.GetTransparent());
		 }},
		{"specular-glossiness", {{"extensions", {{"KHR_materials_pbrSpecularGlossiness", {{"diffuseFactor", {0.5, 0.5, 0.5, 1}}, {"glossinessFactor", 0.25}}}}}}, Vec4(0.5f, 0.5f, 0.5f, 1), [](Material& m) { EXPECT_FLOAT_EQ(m.GetRoughness(), 0.75f); }},
		{"transmission 0", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.4, 0.6, 1}}}}, {"extensions", {{"KHR_materials_transmission", {{"transmissionFactor", 0}}}}}}, Vec4(0.2f, 0.4f, 0.6f, 1), [](Material& m) { EXPECT_FALSE(m.GetTransparent()); }},
		{"transmission 1", {{"extensions", {{"KHR_materials_transmission", {{"transmissionFactor", 1}}}}}}, Vec4(1, 1, 1, 0), nullptr},
		{"blend, double-sided", {{"alphaMode", "BLEND"}, {"doubleSided", true}}, Vec4(1), [](Material& m) {
			 EXPECT_TRUE(m.GetTransparent());
			 EXPECT_FALSE(m.GetCastShadows());
			 EXPECT_FALSE(m.GetFaceCulling());
		 }},
		{"mask", {{"alphaMode", "MASK"}, {"alphaCutoff", 0.9}}, Vec4(1), [](Material& m) { EXPECT_TRUE(m.GetAlphaMask()); }},
		{"emission", {{"emissiveFactor", {0.5, 0.25, 0}}}, Vec4(1), [](Material& m) { EXPECT_EQ(m.GetEmission(), Vec3(0.5f, 0.25f, 0)); }},
	};
	json document = {{"asset", {{"version", "2.0"}}}, {"materials", json::array()}};
	// Each material carries its case's name, some of it outside ASCII.
	for (const auto& c : cases)
	{
		document["materials"].push_back(c.material);
		// The two bytes are UTF-8 for one character, so the name must be decoded to the single
		// UTF-16 unit compared below and not widened byte by byte.
		document["materials"].back()["name"] = std::string(c.what) + " \xc3\xa9";
	}
	ASSERT_TRUE(Read(document));
	ASSERT_EQ(content.materials.size(), cases.size());
	for (size_t i = 0; i < cases.size(); ++i)
	{
		const Vec4 color = content.materials[i]->GetColor();
		// Walks the four components as consecutive floats starting at x, so it depends on Vec4
		// storing x, y, z and w in that order without gaps.
		for (int k = 0; k < 4; ++k) EXPECT_NEAR((&color.x)[k], (&cases[i].color.x)[k], 1e-6f) << cases[i].what;
		if (cases[i].check) cases[i].check(*content.materials[i]);
		EXPECT_EQ(content.materials[i]->name, WString(cases[i].what) + u" \u00e9");
	}

	// The family of each shading model; unlit wins over specular-glossiness. A family missing
	// from the engine is named as it is looked for.
	const struct
	{
		json extensions;
		const char* family;
	} families[] = {
		{{{"KHR_materials_unlit", json::object()}, {"KHR_materials_pbrSpecularGlossiness", json::object()}}, "Shaders/Unlit.json"},
		{{{"KHR_materials_pbrSpecularGlossiness", json::object()}}, "Shaders/SpecularGloss.json"},
		{json::object(), "Shaders/PBR.json"},
	};
	for (const auto& entry : families)
	{
		ASSERT_TRUE(Read(json{{"asset", {{"version", "2.0"}}}, {"materials", {{{"extensions", entry.extensions}}}}}));
		const auto family = content.materials.at(0)->GetShaderFamily();
		// The family may be null when its file is not found from the current folder. The loop
		// below then takes the name from the printed line, so the test gives the same answer with
		// and without the shader files.
		std::string chosen = family != nullptr ? WString(family->path).ToString() : std::string();
		for (const char* name : {"Shaders/Unlit.json", "Shaders/SpecularGloss.json", "Shaders/PBR.json"})
		{
			if (std::any_of(printed.begin(), printed.end(), [&](const std::string& line) { return line.find(name) != std::string::npos; })) chosen = name;
		}
		EXPECT_EQ(chosen, entry.family);
	}
}

TEST_F(GLTFModelLoaderTest, ImagesLoadOnceIntoTheirSlots)
{
	// Makes a square image of four bytes a pixel. The tests use sides of 4, 8 and 2, so the width
	// alone tells which image ended up in a texture.
	auto dds = [](uint32_t side) {
		DdsHeader header;
		header.width = side;
		header.height = side;
		return header.Build(std::vector<uint8_t>(side * side * 4, 0x80));
	};
	const std::string ddskind = "data:image/vnd-ms.dds;base64,";
	std::vector<uint8_t> inview = dds(2);
	json document = {{"asset", {{"version", "2.0"}}}};
	document["buffers"] = {{{"byteLength", inview.size()}, {"uri", GLTFModelLoaderTestDataUri(inview)}}};
	document["bufferViews"] = {{{"buffer", 0}, {"byteLength", inview.size()}}};
	document["images"] = {
		{{"uri", GLTFModelLoaderTestDataUri(dds(4), ddskind)}},
		{{"uri", GLTFModelLoaderTestDataUri(dds(8), ddskind)}},
		{{"bufferView", 0}, {"mimeType", "image/vnd-ms.dds"}},
		{{"uri", "data:image/gif;base64,R0lGOD"}},
	};
	document["textures"] = {
		// The DDS source wins.
		{{"source", 3}, {"extensions", {{"MSFT_texture_dds", {{"source", 1}}}}}},
		{{"source", 0}},
		{{"source", 2}},
		{{"source", 3}},
	};
	// The indices here name entries of "textures", which in turn name images. The first texture
	// gives image 3 as its source but image 1 through the extension, so the base colour slot must
	// end up with image 1.
	document["materials"] = {
		{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}, {"metallicRoughnessTexture", {{"index", 1}, {"extensions", {{"KHR_texture_transform", {{"rotation", 0.5}}}}}}}}},
		 {"normalTexture", {{"index", 2}, {"extensions", {{"KHR_texture_transform", {{"rotation", 1}}}}}}},
		 {"occlusionTexture", {{"index", 1}}},
		 {"emissiveTexture", {{"index", 1}}}},
		{{"extensions", {{"KHR_materials_pbrSpecularGlossiness", {{"specularGlossinessTexture", {{"index", 1}}}}}}}, {"emissiveTexture", {{"index", 3}}}, {"emissiveFactor", {1, 1, 1}}},
	};
	ASSERT_TRUE(Read(document));
	// One entry for each image, in the file's order, and not one for each glTF texture. The image
	// that cannot be loaded keeps a null entry, so the numbers of the others do not shift.
	ASSERT_EQ(content.textures.size(), 4u);
	EXPECT_EQ(asset->textures, content.textures);
	ASSERT_NE(content.textures[0], nullptr);
	EXPECT_EQ(content.textures[0]->GetWidth(), 4);
	ASSERT_NE(content.textures[2], nullptr);
	EXPECT_EQ(content.textures[2]->GetWidth(), 2);
	EXPECT_EQ(content.textures[3], nullptr);

	const auto& first = *content.materials.at(0);
	EXPECT_EQ(first.GetTexture(MATERIAL_BASE), content.textures[1]);
	// Texture 1 has image 0 as its source. The three slots that use it share one texture object,
	// since the image is loaded once.
	EXPECT_EQ(first.GetTexture(MATERIAL_METALLIC_ROUGHNESS), content.textures[0]);
	EXPECT_EQ(first.GetTexture(MATERIAL_NORMAL), content.textures[2]);
	EXPECT_EQ(first.GetTexture(MATERIAL_OCCLUSION), content.textures[0]);
	EXPECT_EQ(first.GetTexture(MATERIAL_EMISSION), content.textures[0]);
	// The first material gives no emissive factor. With a loaded emissive image the emission is
	// full white, so that the image shows; a factor of zero would blacken it.
	EXPECT_EQ(first.GetEmission(), Vec3(1, 1, 1));
	const auto& second = *content.materials.at(1);
	// The specular-glossiness image goes into the same slot as a metallic-roughness one.
	EXPECT_EQ(second.GetTexture(MATERIAL_METALLIC_ROUGHNESS), content.textures[0]);
	// An emissive image that did not load leaves no emission, whatever the factor says.
	EXPECT_EQ(second.GetEmission(), Vec3(0, 0, 0));
	// The rotation warning comes once, at the end of the load.
	EXPECT_EQ(std::count(printed.begin(), printed.end(), "Rotation in KHR_texture_transform glTF extension is not supported"), 1);
}

TEST_F(GLTFModelLoaderTest, EmbeddedPngMatchesImageMagicksDecode)
{
	// Loaded before the model is read, and kept in a local so that the plug-in is held until the
	// end of the test.
	auto plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
	ASSERT_NE(plugin, nullptr);
	const auto path = GLTFModelLoaderTestSample("BoxTextured");
	// The flag keeps the pixels with the texture, which GetPixels below needs for the comparison.
	ASSERT_TRUE(Read(GLTFModelLoaderTestBytes(GLTFModelLoaderTestFile(path)), Wide(path), LOAD_KEEP_PIXELS));
	ASSERT_EQ(content.textures.size(), 1u);
	const auto& texture = content.textures[0];
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(content.materials.at(0)->GetTexture(MATERIAL_BASE), texture);
	ASSERT_EQ(texture->GetFormat(), TEXTURE_RGBA);

	const json document = json::parse(GLTFModelLoaderTestFile(path));
	const std::string uri = document["images"][0]["uri"];
	const std::string png = Base64Decode(uri.substr(uri.find(',') + 1));
	// The stream is a temporary, destroyed at the end of the statement, so the file is complete
	// before ImageMagick opens it.
	std::ofstream(dir / "box.png", std::ios::binary).write(png.data(), std::streamsize(png.size()));
	const auto expected = MagickRgba(dir / "box.png", dir / "box.rgba");
	// The sizes are settled first, here and on the pixel buffer below, so that memcmp stays inside
	// both blocks.
	ASSERT_EQ(expected.size(), size_t(texture->GetWidth()) * texture->GetHeight() * 4);
	const auto pixels = texture->GetPixels(0, 0);
	ASSERT_NE(pixels, nullptr);
	ASSERT_EQ(pixels->GetSize(), expected.size());
	EXPECT_EQ(std::memcmp(pixels->GetData(), expected.data(), expected.size()), 0);
}

namespace
{
	std::shared_ptr<Model> GLTFModelLoaderTestKid(const std::shared_ptr<Entity>& entity, size_t n)
	{
		return std::dynamic_pointer_cast<Model>(entity->kids.at(n));
	}

	// Returns the model's own list from its first level of detail, so the reference holds for as
	// long as the asset keeps that model. Comparing two such lists compares mesh pointers, which
	// shows sharing and not merely equal content.
	const std::vector<std::shared_ptr<Mesh>>& GLTFModelLoaderTestMeshes(const std::shared_ptr<Model>& model)
	{
		return model->lods.at(0)->meshes;
	}

	// One mesh of two triangle primitives and the nodes given, under one scene of the roots given.
	json GLTFModelLoaderTestScene(const json& nodes, const json& roots)
	{
		const std::vector<uint8_t> positions = GLTFModelLoaderTestFloats({0, 0, 0, 1, 0, 0, 0, 1, 0});
		const json accessors = json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}});
		json document = GLTFModelLoaderTestDocument(positions, accessors, {{"attributes", {{"POSITION", 0}}}});
		// The second primitive is a copy of the first and reads the same accessor, so both end up
		// as one mesh that is listed twice.
		document["meshes"][0]["primitives"].push_back(document["meshes"][0]["primitives"][0]);
		document["nodes"] = nodes;
		// No default scene number is set; the build still takes this one scene.
		document["scenes"] = json::array({{{"nodes", roots}}});
		return document;
	}

	// The file's column-major matrix of a translation after a rotation.
	json GLTFModelLoaderTestMatrix(const Quat& q, const Vec3& t)
	{
		// Needs a quaternion of length 1, or the result would also scale. The array is written row
		// by row as usual, and the loop below then emits it column by column, which puts the
		// translation in elements 12 to 14.
		const float x = q.x, y = q.y, z = q.z, w = q.w;
		const float r[3][3] = {
			{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
			{2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
			{2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
		};
		json m = json::array();
		for (int column = 0; column < 3; ++column) m.insert(m.end(), {r[0][column], r[1][column], r[2][column], 0.0f});
		m.insert(m.end(), {t.x, t.y, t.z, 1.0f});
		return m;
	}

	void GLTFModelLoaderTestNear(const Mat4& a, const Mat4& b, const char* what)
	{
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column) EXPECT_NEAR(a[row][column], b[row][column], 1e-4f) << what << " row " << row << " column " << column;
		}
	}
}

TEST_F(GLTFModelLoaderTest, NodesBecomeModelsInTheEnginesSpace)
{
	// The last component is the square root of 1 - 0.21 = 0.79, which makes the length 1 as the
	// matrix helper requires.
	const Quat q = Quat(0.2f, 0.4f, 0.1f, 0.8888194f);
	// The root's children are nodes 1, 3, 4 and 5, so its kids 0 to 3 are B, D, E and F, while C
	// hangs below B. Kid numbers and file numbers differ from here on.
	const json nodes = json::array({
		{{"name", "A"}, {"translation", {1, 2, 3}}, {"rotation", {0.7071068f, 0, 0, 0.7071068f}}, {"mesh", 0}, {"children", {1, 3, 4, 5}}},
		{{"name", "B"}, {"scale", {-1, 1, 1}}, {"mesh", 0}, {"children", {2}}},
		{{"name", "C"}, {"scale", {-1, 1, 1}}, {"mesh", 0}},
		// The same place given as a matrix and as members: the two conventions must agree.
		{{"name", "D"}, {"matrix", GLTFModelLoaderTestMatrix(q, Vec3(4, 5, 6))}, {"translation", {9, 9, 9}}},
		{{"name", "E"}, {"rotation", {q.x, q.y, q.z, q.w}}, {"translation", {4, 5, 6}}},
		{{"name", "F"}, {"matrix", {-2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {"mesh", 0}},
	});
	ASSERT_TRUE(Load(GLTFModelLoaderTestScene(nodes, {0}), LOAD_DUMP_INFO)) << (printed.empty() ? "" : printed[0]);
	// The placeholder's material may print its shader family's lines.
	std::erase_if(printed, [](const std::string& line) { return line.find("Shaders/") != std::string::npos; });
	EXPECT_EQ(printed, (std::vector<std::string>{"Node: \"A\"", "  2 meshes", "  Node: \"B\"", "    2 meshes", "    Node: \"C\"", "      2 meshes", "  Node: \"D\"", "  Node: \"E\"", "  Node: \"F\"", "    2 meshes"}));

	const auto a = Top();
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->name, u"A");
	// Mirroring reaches the node transforms too: X of the translation changes sign, and the
	// quaternion (0.707, 0, 0, 0.707) becomes (-0.707, 0, 0, 0.707).
	EXPECT_EQ(a->GetPosition(), Vec3(-1, 2, 3));
	const Quat turned = a->GetQuaternion();
	EXPECT_NEAR(turned.x, -0.7071068f, 1e-6f);
	EXPECT_NEAR(turned.w, 0.7071068f, 1e-6f);
	EXPECT_EQ(turned.y, 0.0f);

	// A single root carries the placeholder after its own meshes.
	const auto& plain = content.meshes.at(0);
	ASSERT_EQ(GLTFModelLoaderTestMeshes(a).size(), 3u);
	EXPECT_EQ(GLTFModelLoaderTestMeshes(a)[0], plain[0]);
	EXPECT_EQ(GLTFModelLoaderTestMeshes(a)[1], plain[1]);
	// An extra triangle placed after the two primitives. Code that walks the meshes of a single
	// root must expect one more than the file holds.
	const auto placeholder = GLTFModelLoaderTestMeshes(a)[2];
	EXPECT_EQ(placeholder->indices, (std::vector<uint32_t>{0, 1, 2}));
	ASSERT_EQ(placeholder->vertices.size(), 3u);
	EXPECT_EQ(placeholder->vertices[2].position, Vec3(0, 0, 0));
	EXPECT_NE(placeholder->material, nullptr);

	// Mirrored nodes take the turned-over copy, shared; a mirror under a mirror is plain again.
	// The two primitives read the same accessor, so they are one mesh.
	EXPECT_EQ(plain[0], plain[1]);
	const auto b = GLTFModelLoaderTestKid(a, 0), c = GLTFModelLoaderTestKid(b, 0), f = GLTFModelLoaderTestKid(a, 3);
	// The turned-over copies are kept by the address of the plain mesh, so two mirrored nodes that
	// use one mesh find the same copy.
	const auto flipped = content.flipped.at(plain[0].get());
	ASSERT_NE(flipped, nullptr);
	EXPECT_EQ(GLTFModelLoaderTestMeshes(b), (std::vector<std::shared_ptr<Mesh>>{flipped, flipped}));
	// What counts is the product of the scales down the tree: -1 times -1 is 1, so C takes the
	// plain meshes although its own scale is negative.
	EXPECT_EQ(GLTFModelLoaderTestMeshes(c), (std::vector<std::shared_ptr<Mesh>>{plain[0], plain[1]}));
	EXPECT_EQ(GLTFModelLoaderTestMeshes(f), GLTFModelLoaderTestMeshes(b));
	EXPECT_EQ(plain[0]->indices, (std::vector<uint32_t>{0, 2, 1}));
	// The copy reverses the converted indices, 0, 2, 1 to 1, 2, 0, and leaves the normals alone.
	EXPECT_EQ(flipped->indices, (std::vector<uint32_t>{1, 2, 0}));
	EXPECT_EQ(flipped->vertices[1].normal, plain[0]->vertices[1].normal);
	EXPECT_EQ(content.used.size(), 2u);

	// A mirroring matrix stays a mirror.
	EXPECT_LT(f->GetMatrix(false).Determinant(), 0.0f);
	// The space change multiplies by the X mirror on both sides, so the scale is -1 * -2 * -1 = -2
	// and keeps its sign. Splitting the matrix into position, rotation and positive scale would
	// lose it.
	GLTFModelLoaderTestNear(f->GetMatrix(false), Mat4(-2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), "mirroring matrix");
	// The matrix wins over the members beside it, and agrees with the same rotation given alone.
	const auto d = GLTFModelLoaderTestKid(a, 1), e = GLTFModelLoaderTestKid(a, 2);
	// The matrix places the node at (4, 5, 6), mirrored to -4; the (9, 9, 9) given beside it would
	// have led to -9.
	EXPECT_EQ(d->GetPosition(), Vec3(-4, 5, 6));
	GLTFModelLoaderTestNear(d->GetMatrix(true), e->GetMatrix(true), "matrix against members");

	EXPECT_EQ(content.nodeindices.size(), 6u);
	// Maps a model back to its node number in the file, which is 5 for F although it is the fourth
	// kid of its parent.
	EXPECT_EQ(content.nodeindices.at(f.get()), 5);
	for (const auto* model : {a.get(), b.get(), c.get(), d.get()}) EXPECT_TRUE(model->isAssetNode);
	EXPECT_EQ(a->GetParent(), nullptr);
	EXPECT_TRUE(a->world.expired());
}

TEST_F(GLTFModelLoaderTest, SamplesBuildTheirDefaultScene)
{
	// Two roots: an unnamed container whose models share the same meshes.
	ASSERT_TRUE(LoadSample("SimpleMeshes"));
	const auto top = Top();
	EXPECT_TRUE(top->name.empty());
	EXPECT_TRUE(top->isAssetNode);
	ASSERT_EQ(top->kids.size(), 2u);
	// A container made for several roots has no meshes, not even the placeholder that a single
	// root receives.
	EXPECT_TRUE(GLTFModelLoaderTestMeshes(top).empty());
	EXPECT_EQ(GLTFModelLoaderTestMeshes(GLTFModelLoaderTestKid(top, 0)), GLTFModelLoaderTestMeshes(GLTFModelLoaderTestKid(top, 1)));
	EXPECT_EQ(GLTFModelLoaderTestKid(top, 1)->GetPosition(), Vec3(-1, 0, 0));

	// The file's default scene is its second.
	ASSERT_TRUE(LoadSample("MultipleScenes"));
	EXPECT_EQ(GLTFModelLoaderTestMeshes(Top()).at(0), content.meshes.at(1).at(0));

	// A skinned file: bone indices name nodes, the empty joint models are gone and the rest is
	// merged into the top.
	ASSERT_TRUE(LoadSample("SimpleSkin"));
	EXPECT_TRUE(Top()->kids.empty());
	ASSERT_EQ(GLTFModelLoaderTestMeshes(Top()).size(), 1u);
	const auto skinned = GLTFModelLoaderTestMeshes(Top())[0];
	EXPECT_TRUE(skinned->skinned);
	std::set<int> bones;
	for (const Vertex& v : skinned->vertices)
	{
		for (int k = 0; k < 4; ++k)
		{
			// Entries without weight are skipped, because their index has no influence on the
			// vertex and need not name a joint.
			if (v.boneweights[k] > 0) bones.insert(v.boneindices[k]);
		}
	}
	EXPECT_EQ(bones, (std::set<int>{1, 2}));

	// Through the engine's own list of model readers, as the asset reads a file.
	const auto base = std::make_shared<ModelBase>();
	ASSERT_TRUE(base->Load(ReadFile(Wide(GLTFModelLoaderTestSample("BoxTextured"))), 0));
	ASSERT_NE(base->model, nullptr);
	EXPECT_TRUE(base->model->isAssetRoot);
	// The count holds whether or not the image could be decoded, as a failed image keeps its empty
	// place in the list.
	EXPECT_EQ(base->textures.size(), 1u);
	// The textured box's tangents come from its texture coordinates.
	const auto box = GLTFModelLoaderTestMeshes(GLTFModelLoaderTestKid(base->model, 0)).at(0);
	EXPECT_NEAR(box->vertices.at(0).tangent.Length(), 1.0f, 1e-5f);
}

TEST_F(GLTFModelLoaderTest, HierarchiesThatCannotBeBuiltFail)
{
	// Nodes 0 to 299 in one line, each the child of the one before. Nodes 0 to 255 make the 256
	// levels that are accepted, so node 256 is the first one refused.
	json chain = json::array();
	for (int n = 0; n < 300; ++n) chain.push_back({{"children", n + 1 < 300 ? json::array({n + 1}) : json::array()}});
	json shared = json::array();
	// Each node lists the next one twice, so node n lies on 2^n paths from the root: 1048576 for
	// node 20. With 24 levels the chain is far from the depth limit, so the other limit has to
	// stop it.
	for (int n = 0; n < 24; ++n) shared.push_back({{"children", n + 1 < 24 ? json::array({n + 1, n + 1}) : json::array()}});
	struct Case
	{
		const char* what;
		json document;
		const char* line;
	};
	json unscened = GLTFModelLoaderTestScene(json::array({json::object()}), {0});
	// The node is still there, but without a scene to name it there is no fallback to nodes that
	// have no parent.
	unscened.erase("scenes");
	const std::vector<Case> cases = {
		{"cycle", GLTFModelLoaderTestScene({{{"children", {1}}}, {{"children", {0}}}}, {0}), "Error: glTF node 0 is its own ancestor."},
		{"own child", GLTFModelLoaderTestScene({{{"children", {0}}}}, {0}), "Error: glTF node 0 is its own ancestor."},
		{"no scenes", unscened, "Error: glTF file has no default scene with nodes."},
		{"empty scene", GLTFModelLoaderTestScene(json::array({json::object()}), json::array()), "Error: glTF file has no default scene with nodes."},
		{"deep", GLTFModelLoaderTestScene(chain, {0}), "Error: glTF node 256 nests deeper than the loader follows."},
		// Each level reached twice from the one above: 2^24 models.
		{"shared children", GLTFModelLoaderTestScene(shared, {0}), "Error: glTF node 20 is reached more often than the loader follows."},
	};
	for (const auto& c : cases)
	{
		EXPECT_FALSE(Load(c.document)) << c.what;
		EXPECT_EQ(printed, std::vector<std::string>{c.line}) << c.what;
		// A failed build leaves no partial tree on the asset, so callers see either a whole model
		// or none.
		EXPECT_EQ(asset->model, nullptr) << c.what;
	}
}
