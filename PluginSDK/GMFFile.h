#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Orvex::PluginSDK
{
	class MemReader;
	class MemWriter;
	class GMFFile;

	// Float bounds: minimum, maximum, centre, size, radius (13 floats, stored in this order).
	struct Aabb
	{
		float min[3] = {0, 0, 0};
		float max[3] = {0, 0, 0};
		float center[3] = {0, 0, 0};
		float size[3] = {0, 0, 0};
		float radius = 0;
		void Update();
	};

	struct dAabb
	{
		double min[3] = {0, 0, 0};
		double max[3] = {0, 0, 0};
		double center[3] = {0, 0, 0};
		double size[3] = {0, 0, 0};
		double radius = 0;
		void Update();
	};

	// Stored byte for byte: 80 bytes of little-endian floats.
	struct GMFVertex
	{
		float position[3] = {0, 0, 0};
		float texcoords[2] = {0, 0};
		float normal[3] = {0, 0, 0};
		float extra = 127.0f;
		float tangent[3] = {0, 0, 0};
		float reserved[8] = {0, 0, 0, 0, 0, 0, 0, 0};
	};
	static_assert(sizeof(GMFVertex) == 80);

	class GMFTexture
	{
	public:
		int32_t id = 0;
		std::u16string path;
		// From malloc; freed by the file.
		void* data = nullptr;
		uint64_t size = 0;
		nlohmann::json* properties = nullptr;

		explicit GMFTexture(GMFFile* file);
		~GMFTexture();
		GMFTexture(const GMFTexture&) = delete;
		GMFTexture& operator=(const GMFTexture&) = delete;
	};

	class GMFMaterial
	{
	public:
		std::u16string path;
		// The text of a material file, from malloc; freed by the file.
		void* data = nullptr;
		uint64_t size = 0;
		int32_t id = 0;
		nlohmann::json* properties = nullptr;

		explicit GMFMaterial(GMFFile* file);
		~GMFMaterial();
		GMFMaterial(const GMFMaterial&) = delete;
		GMFMaterial& operator=(const GMFMaterial&) = delete;
	};

	class GMFMesh
	{
	public:
		int32_t id = 0;
		int32_t polygonsize = 3;
		Aabb bounds;
		int32_t material = 0;
		std::vector<GMFVertex> vertices;
		std::vector<int32_t> indices;

		GMFMesh(GMFFile* file, int32_t polygonsize);
		// Returns the new vertex's index.
		int32_t AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v, float extra = 127.0f);
		// Returns the number of the last complete polygon.
		int32_t AddPrimitive(int32_t a, int32_t b);
		int32_t AddPrimitive(int32_t a, int32_t b, int32_t c);
		int32_t AddPrimitive(int32_t a, int32_t b, int32_t c, int32_t d);
		void SetMaterial(const GMFMaterial* material);
		bool UpdateBounds();
		// Tangents from the first three corners of each polygon; false unless the polygons are
		// triangles or quads and mode is 0 or 1.
		bool UpdateTangents(int32_t mode = 0);
	};

	class GMFLod
	{
	public:
		GMFFile* file = nullptr;
		std::vector<int32_t> meshes;

		explicit GMFLod(GMFFile* file);
		void AddMesh(int32_t id);
	};

	class GMFNode
	{
	public:
		enum Flags : int32_t
		{
			POSITION = 1,
			ROTATION = 2,
			QUATERNION = 4,
			SCALE = 8,
			MATRIX = 16
		};

		GMFFile* file = nullptr;
		// 0 a plain node, 1 a model with detail levels.
		int32_t kind = 0;
		int32_t id = 0;
		int32_t flags = 0;
		int32_t parent = 0;
		double position[3] = {0, 0, 0};
		float rotation[3] = {0, 0, 0};
		float quaternion[4] = {0, 0, 0, 1};
		double scale[3] = {1, 1, 1};
		double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		float color[4] = {1, 1, 1, 1};
		nlohmann::json* properties = nullptr;
		std::u16string name;
		dAabb bounds;
		std::vector<GMFLod*> lods;

		GMFNode(GMFFile* file, int32_t kind);
		~GMFNode();
		GMFNode(const GMFNode&) = delete;
		GMFNode& operator=(const GMFNode&) = delete;

		// Null (and nothing added) unless the node is of kind 1.
		GMFLod* AddLod();
		void SetPosition(double x, double y, double z);
		void SetRotation(float pitch, float yaw, float roll);
		void SetRotation(float x, float y, float z, float w);
		void SetScale(double x, double y, double z);
		void SetMatrix(const float values[16]);
		void SetMatrix(const double values[16]);
		void SetColor(float r, float g, float b, float a);
		void SetParent(const GMFNode* node);
	};

	// A model image: textures, materials, meshes and nodes, referring to one another by 1-based
	// ids (0 for none), plus one JSON value for the whole file.
	class GMFFile
	{
	public:
		static constexpr int32_t VERSION = 200;
		// Save flag: each mesh lets go of its vertices and indices once written.
		static constexpr int32_t SAVE_RELEASE_MESHES = 1;

		int32_t version = VERSION;
		std::vector<GMFTexture*> textures;
		std::vector<GMFMaterial*> materials;
		std::vector<GMFMesh*> meshes;
		std::vector<GMFNode*> nodes;
		nlohmann::json* properties;

		GMFFile();
		~GMFFile();
		GMFFile(const GMFFile&) = delete;
		GMFFile& operator=(const GMFFile&) = delete;

		void Clear();
		// False, with its message on stdout, when the properties are nested deeper than a loaded
		// file may be or memory runs out; the writer then holds part of an image.
		bool Save(MemWriter& writer, int32_t flags = 0);
		// Replaces the file in full or not at all: the image goes to a new file beside it, which is
		// renamed over the path once complete.
		bool SaveFile(const std::string& path, int32_t flags = 0);
		bool SaveFile(const std::u16string& path, int32_t flags = 0);
		// False for a wrong magic or version. A truncated or inconsistent image throws: the bounds
		// message of MemReader, "Invalid GMF record.", "GMF properties nested too deeply." or the
		// JSON parser's error.
		bool Load(MemReader& reader);

	private:
		bool SaveImage(MemWriter& writer, int32_t flags);
	};

	inline constexpr const char* InvalidRecord = "Invalid GMF record.";
	inline constexpr const char* PropertiesTooDeep = "GMF properties nested too deeply.";
}
