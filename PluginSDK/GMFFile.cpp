/*
 * Writes and reads a binary model image in memory. The image holds a magic, a version and a JSON
 * text, then a table of four count and offset pairs, then the texture, material, mesh and node
 * sections, whose records each begin with their own byte length. Textures, materials, meshes and
 * nodes enter their file's list when constructed and take their 1-based place as id, so Load gets
 * the saved ids back by creating them in stored order. Save turns errors into false, while Load
 * lets them through and leaves what it has built so far in the file.
 */
#include "GMFFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "MemReader.h"
#include "MemWriter.h"
#include "Utilities.h"

namespace Orvex::PluginSDK
{
	namespace
	{
		constexpr char Magic[4] = {'G', 'M', 'F', '2'};
		// Bytes taken by the length at the start of a record. The length counts these bytes too,
		// so a record without content has length 8.
		constexpr uint64_t LengthField = 8;
		// Deeper properties are refused: saving indents 9 spaces a level and the JSON writer
		// recurses once a level, so depth is what bounds both the stack and the saved size.
		constexpr int MaxPropertyDepth = 512;

		// The levels of arrays and objects in value, counted without recursion; stops counting
		// once past limit.
		int PropertyDepth(const nlohmann::json& value, int limit)
		{
			std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
			int deepest = 0;
			while (!pending.empty())
			{
				const auto [item, level] = pending.back();
				pending.pop_back();
				// Plain values add no level: 5 gives 0, {} gives 1 and [[5]] gives 2.
				if (!item->is_structured()) continue;
				deepest = std::max(deepest, level);
				if (deepest > limit) break;
				for (const nlohmann::json& child : *item) pending.emplace_back(&child, level + 1);
			}
			return deepest;
		}

		// Answers false so that a caller can report and return in one statement.
		bool SaveFailed(const char* message)
		{
			std::fputs(message, stdout);
			std::fflush(stdout);
			return false;
		}

		[[noreturn]] void OutOfBoundsError()
		{
			std::fputs(OutOfBounds, stdout);
			std::fflush(stdout);
			throw OutOfBounds;
		}

		template <typename T>
		T Take(MemReader& reader)
		{
			T value{};
			reader.Read(value);
			return value;
		}

		// A record's reader: it ends where the record ends, so nothing in one record reads into
		// the next; the main reader continues at the record's end.
		MemReader OpenRecord(MemReader& reader)
		{
			const uint64_t start = reader.GetPosition();
			const uint64_t length = Take<uint64_t>(reader);
			// Compared by subtraction, since start + length could wrap round for a huge stored
			// length. A length below 8 would end the record inside its own length field.
			if (length < LengthField || length > reader.GetSize() - start) throw InvalidRecord;
			// The record's reader works on the same bytes with the record's end as its size, so
			// its positions still count from the start of the image. With start 100 and length 40
			// it reads from 108 up to 140, and the main reader goes on at 140 however much of the
			// record is used.
			MemReader record(reader.Data(), start + length);
			record.Seek(start + LengthField);
			reader.Seek(start + length);
			return record;
		}

		// A section's records lie back to back from its offset; each takes at least its length field.
		void OpenSection(MemReader& reader, uint64_t offset, uint64_t count)
		{
			if (offset > reader.GetSize()) throw InvalidRecord;
			// Division avoids the overflow that count * 8 could have. With 800 bytes left, a count
			// above 100 is refused before a single record is opened.
			if (count > (reader.GetSize() - offset) / LengthField) throw InvalidRecord;
			reader.Seek(offset);
		}

		// Reads a 64-bit size and that many bytes into a new block, which the caller owns. The
		// block comes from malloc because the destructors release it with free. The size is
		// checked against the rest of the record before allocating, so a damaged size cannot ask
		// for more memory than the image has bytes. Size 0 gives null.
		void* TakeBlock(MemReader& record, uint64_t& size)
		{
			size = Take<uint64_t>(record);
			if (size == 0) return nullptr;
			if (size > record.Remaining()) OutOfBoundsError();
			void* block = std::malloc(size);
			if (block == nullptr) throw AllocationFailed;
			record.Read(block, size);
			return block;
		}

		// A count of 32-bit items that must fit in what the record has left.
		uint64_t TakeCount(MemReader& record, uint64_t itemsize)
		{
			const uint64_t count = Take<uint32_t>(record);
			// Keeps the later count * itemsize within the record: 200 bytes left hold two vertices
			// of 80 bytes, so a count of 3 is refused.
			if (count > record.Remaining() / itemsize) OutOfBoundsError();
			return count;
		}

		// Leaves a gap for the record's length, which is unknown until the content is written;
		// EndRecord needs the same start to fill it.
		void BeginRecord(MemWriter& writer, uint64_t& start)
		{
			start = writer.GetPosition();
			writer.Seek(start + LengthField);
		}

		void EndRecord(MemWriter& writer, uint64_t start)
		{
			// The end is the writer's size, not its position, so a record has to be the last thing
			// in the writer when it is closed. A start of 100 and an end of 140 store the length
			// 40.
			const uint64_t end = writer.GetSize();
			writer.Seek(start);
			writer.Write<uint64_t>(end - start);
			writer.Seek(end);
		}
	}

	// Derives size, centre and radius from min and max for both the float and the double box. The
	// radius is half the diagonal, so a sphere of that radius round the centre encloses the box:
	// sizes 2, 4 and 4 give the square root of 36, halved to 3.
	template <typename T>
	static void UpdateBox(T& box)
	{
		double length = 0;
		for (int i = 0; i < 3; ++i)
		{
			box.size[i] = box.max[i] - box.min[i];
			box.center[i] = box.min[i] + box.size[i] * 0.5f;
			length += double(box.size[i]) * double(box.size[i]);
		}
		box.radius = decltype(box.radius)(std::sqrt(length) * 0.5);
	}

	void Aabb::Update()
	{
		UpdateBox(*this);
	}

	void dAabb::Update()
	{
		UpdateBox(*this);
	}

	// Registers the texture with the file, which deletes it later, so it must be created with new.
	// The id is taken after the push: the first texture gets 1, and 0 stays free to mean none.
	// Materials, meshes and nodes follow the same scheme.
	GMFTexture::GMFTexture(GMFFile* file)
	{
		file->textures.push_back(this);
		id = int32_t(file->textures.size());
	}

	GMFTexture::~GMFTexture()
	{
		// The block comes from malloc and the properties from new, so each needs its own kind of
		// release; both accept null.
		std::free(data);
		delete properties;
	}

	GMFMaterial::GMFMaterial(GMFFile* file)
	{
		file->materials.push_back(this);
		id = int32_t(file->materials.size());
	}

	GMFMaterial::~GMFMaterial()
	{
		std::free(data);
		delete properties;
	}

	GMFMesh::GMFMesh(GMFFile* file, int32_t newpolygonsize) : polygonsize(newpolygonsize)
	{
		file->meshes.push_back(this);
		id = int32_t(file->meshes.size());
	}

	int32_t GMFMesh::AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v, float extra)
	{
		GMFVertex vertex;
		vertex.position[0] = x;
		vertex.position[1] = y;
		vertex.position[2] = z;
		vertex.normal[0] = nx;
		vertex.normal[1] = ny;
		vertex.normal[2] = nz;
		vertex.texcoords[0] = u;
		vertex.texcoords[1] = v;
		vertex.extra = extra;
		vertices.push_back(vertex);
		return int32_t(vertices.size() - 1);
	}

	// The three overloads append to the same index list whatever the polygon size, which must not
	// be 0. The result counts complete polygons: with size 3, six indices give 6 / 3 - 1 = 1,
	// while two indices alone give -1.
	int32_t GMFMesh::AddPrimitive(int32_t a, int32_t b)
	{
		indices.insert(indices.end(), {a, b});
		return int32_t(indices.size()) / polygonsize - 1;
	}

	int32_t GMFMesh::AddPrimitive(int32_t a, int32_t b, int32_t c)
	{
		indices.insert(indices.end(), {a, b, c});
		return int32_t(indices.size()) / polygonsize - 1;
	}

	int32_t GMFMesh::AddPrimitive(int32_t a, int32_t b, int32_t c, int32_t d)
	{
		indices.insert(indices.end(), {a, b, c, d});
		return int32_t(indices.size()) / polygonsize - 1;
	}

	void GMFMesh::SetMaterial(const GMFMaterial* newmaterial)
	{
		// The material is kept as an id, not a pointer, which is also how it is stored in the
		// image.
		material = newmaterial != nullptr ? newmaterial->id : 0;
	}

	bool GMFMesh::UpdateBounds()
	{
		// Without vertices the bounds stay as they were.
		if (vertices.empty()) return false;
		// Starts from the first vertex rather than from zero, which would pull the origin into the
		// box: x values of 5 and 7 must give a minimum of 5.
		for (int i = 0; i < 3; ++i) bounds.min[i] = bounds.max[i] = vertices[0].position[i];
		for (const GMFVertex& vertex : vertices)
		{
			for (int i = 0; i < 3; ++i)
			{
				bounds.min[i] = std::min(bounds.min[i], vertex.position[i]);
				bounds.max[i] = std::max(bounds.max[i], vertex.position[i]);
			}
		}
		bounds.Update();
		return true;
	}

	// Gives each vertex the tangent of the first usable polygon that has it among its first three
	// corners; nothing is averaged over neighbouring polygons. Vertices that no such polygon
	// reaches keep the tangent they had.
	bool GMFMesh::UpdateTangents(int32_t mode)
	{
		if ((polygonsize != 3 && polygonsize != 4) || (mode != 0 && mode != 1)) return false;
		std::vector<bool> assigned(vertices.size(), false);
		const std::size_t count = vertices.size();
		// Indices left over after the last complete polygon are ignored: eight indices of
		// triangles make two polygons.
		for (std::size_t first = 0; first + std::size_t(polygonsize) <= indices.size(); first += std::size_t(polygonsize))
		{
			const int32_t a = indices[first];
			const int32_t b = indices[first + 1];
			const int32_t c = indices[first + 2];
			// Indices outside the vertex list name nothing to compute.
			if (a < 0 || b < 0 || c < 0 || std::size_t(a) >= count || std::size_t(b) >= count || std::size_t(c) >= count) continue;
			if (a == b || b == c || a == c) continue;
			if (assigned[a] && assigned[b] && assigned[c]) continue;
			const GMFVertex& va = vertices[a];
			const GMFVertex& vb = vertices[b];
			const GMFVertex& vc = vertices[c];
			const float du1 = vb.texcoords[0] - va.texcoords[0];
			const float dv1 = vb.texcoords[1] - va.texcoords[1];
			const float du2 = vc.texcoords[0] - va.texcoords[0];
			const float dv2 = vc.texcoords[1] - va.texcoords[1];
			const float det = dv2 * du1 - dv1 * du2;
			// A zero determinant means the texture coordinates of the three corners lie on one
			// line or coincide, so they define no direction. The corners stay open for a later
			// polygon.
			if (det == 0.0f) continue;
			// Only the sign of the determinant matters, because the tangent is normalised below.
			// With du1 = 1, dv2 = 1 and the others 0 the tangent runs along a to b; with du1 = -1
			// the texture is mirrored and the tangent points the other way.
			const float sign = (1.0f / det) >= 0.0f ? 1.0f : -1.0f;
			float tangent[3];
			float length = 0;
			for (int i = 0; i < 3; ++i)
			{
				tangent[i] = sign * (dv2 * (vb.position[i] - va.position[i]) - dv1 * (vc.position[i] - va.position[i]));
				length += tangent[i] * tangent[i];
			}
			length = std::sqrt(length);
			// A vector of length zero is left as it is, since dividing by its length would give
			// NaN.
			if (length > 0)
			{
				for (float& t : tangent) t /= length;
			}
			// The fourth corner of a quad is not set here; it gets a tangent only from a polygon
			// that has it among its first three.
			for (int32_t corner : {a, b, c})
			{
				if (assigned[corner]) continue;
				std::memcpy(vertices[corner].tangent, tangent, sizeof(tangent));
				assigned[corner] = true;
			}
		}
		return true;
	}

	GMFLod::GMFLod(GMFFile* newfile) : file(newfile) {}

	void GMFLod::AddMesh(int32_t meshid)
	{
		// Takes the 1-based id of a mesh and does not check it against the file's meshes.
		meshes.push_back(meshid);
	}

	GMFNode::GMFNode(GMFFile* newfile, int32_t newkind) : file(newfile), kind(newkind)
	{
		file->nodes.push_back(this);
		id = int32_t(file->nodes.size());
	}

	GMFNode::~GMFNode()
	{
		// The node owns its detail levels, which are not in any list of the file.
		for (GMFLod* lod : lods) delete lod;
		delete properties;
	}

	GMFLod* GMFNode::AddLod()
	{
		if (kind != 1) return nullptr;
		lods.push_back(new GMFLod(file));
		return lods.back();
	}

	// Each transform setter fills its own fields and adds its own flag without clearing the
	// others, so several forms can be present at once: SetMatrix followed by SetPosition leaves 16
	// | 1 = 17.
	void GMFNode::SetPosition(double x, double y, double z)
	{
		position[0] = x;
		position[1] = y;
		position[2] = z;
		flags |= POSITION;
	}

	void GMFNode::SetRotation(float pitch, float yaw, float roll)
	{
		rotation[0] = pitch;
		rotation[1] = yaw;
		rotation[2] = roll;
		flags |= ROTATION;
	}

	// Stored apart from the three angles of the other overload; neither is converted into the
	// other.
	void GMFNode::SetRotation(float x, float y, float z, float w)
	{
		quaternion[0] = x;
		quaternion[1] = y;
		quaternion[2] = z;
		quaternion[3] = w;
		flags |= QUATERNION;
	}

	void GMFNode::SetScale(double x, double y, double z)
	{
		scale[0] = x;
		scale[1] = y;
		scale[2] = z;
		flags |= SCALE;
	}

	void GMFNode::SetMatrix(const float values[16])
	{
		// The matrix is held in double whichever overload is used, so floats are widened here.
		for (int i = 0; i < 16; ++i) matrix[i] = values[i];
		flags |= MATRIX;
	}

	void GMFNode::SetMatrix(const double values[16])
	{
		for (int i = 0; i < 16; ++i) matrix[i] = values[i];
		flags |= MATRIX;
	}

	void GMFNode::SetColor(float r, float g, float b, float a)
	{
		color[0] = r;
		color[1] = g;
		color[2] = b;
		color[3] = a;
	}

	void GMFNode::SetParent(const GMFNode* node)
	{
		// The parent is recorded by its id at this moment; null makes the node a root with parent
		// 0.
		parent = node != nullptr ? node->id : 0;
	}

	GMFFile::GMFFile() : properties(new nlohmann::json()) {}

	GMFFile::~GMFFile()
	{
		Clear();
		delete properties;
	}

	// Deletes every registered object, so pointers to them that callers still hold become invalid,
	// and the next object created gets id 1 again. The version and the file's properties are kept.
	void GMFFile::Clear()
	{
		for (GMFTexture* texture : textures) delete texture;
		for (GMFMaterial* material : materials) delete material;
		for (GMFMesh* mesh : meshes) delete mesh;
		for (GMFNode* node : nodes) delete node;
		textures.clear();
		materials.clear();
		meshes.clear();
		nodes.clear();
	}

	bool GMFFile::Save(MemWriter& writer, int32_t flags)
	{
		// Checked before anything is written, because dump recurses once a level and could exhaust
		// the stack.
		if (PropertyDepth(*properties, MaxPropertyDepth) > MaxPropertyDepth) return SaveFailed(PropertiesTooDeep);
		try
		{
			return SaveImage(writer, flags);
		}
		catch (const char* message)
		{
			return SaveFailed(message);
		}
		catch (const std::bad_alloc&)
		{
			return SaveFailed(AllocationFailed);
		}
	}

	bool GMFFile::SaveImage(MemWriter& writer, int32_t flags)
	{
		writer.Write(Magic, 4);
		writer.Write<int32_t>(version);
		// Invalid UTF-8 in a string becomes U+FFFD instead of failing the whole save.
		writer.WriteString(properties->dump(9, ' ', false, nlohmann::json::error_handler_t::replace), true);

		// Positions of the gaps left for the section offsets. A section's start is known only when
		// the ones before it are written, so the last loop comes back to fill them in.
		uint64_t offsets[4];
		const uint64_t counts[4] = {textures.size(), materials.size(), meshes.size(), nodes.size()};
		for (int i = 0; i < 4; ++i)
		{
			writer.Write<uint64_t>(counts[i]);
			offsets[i] = writer.GetPosition();
			writer.Seek(offsets[i] + 8);
		}
		uint64_t sections[4];
		uint64_t start = 0;

		sections[0] = writer.GetPosition();
		for (GMFTexture* texture : textures)
		{
			BeginRecord(writer, start);
			writer.WriteWString(texture->path, true);
			// A null block is stored as size 0 whatever the size field says, and TakeBlock turns
			// that back into null.
			writer.Write<uint64_t>(texture->data != nullptr ? texture->size : 0);
			if (texture->data != nullptr) writer.Write(texture->data, texture->size);
			EndRecord(writer, start);
		}

		sections[1] = writer.GetPosition();
		for (GMFMaterial* material : materials)
		{
			BeginRecord(writer, start);
			writer.WriteWString(material->path, true);
			writer.Write<uint64_t>(material->data != nullptr ? material->size : 0);
			if (material->data != nullptr) writer.Write(material->data, material->size);
			EndRecord(writer, start);
		}

		sections[2] = writer.GetPosition();
		for (GMFMesh* mesh : meshes)
		{
			BeginRecord(writer, start);
			writer.Write<int32_t>(mesh->polygonsize);
			writer.Write<int32_t>(mesh->material);
			// Refreshed here so that the stored box matches the stored vertices; an empty mesh
			// keeps the bounds it was given.
			if (!mesh->vertices.empty()) mesh->UpdateBounds();
			// 13 floats without padding, 52 bytes, copied as they lie in memory. The order of the
			// fields in Aabb is therefore part of the format.
			writer.Write(&mesh->bounds, sizeof(Aabb));
			writer.Write<uint32_t>(uint32_t(mesh->vertices.size()));
			writer.Write(mesh->vertices.data(), mesh->vertices.size() * sizeof(GMFVertex));
			writer.Write<uint32_t>(uint32_t(mesh->indices.size()));
			writer.Write(mesh->indices.data(), mesh->indices.size() * sizeof(int32_t));
			// Two zero fields close the record. Load reads the first and passes over the second,
			// as the main reader already stands at the record's end.
			writer.Write<int32_t>(0);
			writer.Write<int32_t>(0);
			if ((flags & SAVE_RELEASE_MESHES) != 0)
			{
				// Swapping with an empty vector gives the memory back, which clear would not. It
				// happens after the mesh is written, and the mesh is empty from then on: another
				// save would store it without vertices.
				std::vector<GMFVertex>().swap(mesh->vertices);
				std::vector<int32_t>().swap(mesh->indices);
			}
			EndRecord(writer, start);
		}

		sections[3] = writer.GetPosition();
		for (GMFNode* node : nodes)
		{
			BeginRecord(writer, start);
			writer.Write<int32_t>(node->kind);
			writer.Write<int32_t>(node->parent);
			writer.WriteWString(node->name, true);
			// All forms of the transform are written whatever the flags say, which keeps this part
			// of the record at a fixed size.
			writer.Write<int32_t>(node->flags);
			writer.Write(node->position, sizeof(node->position));
			writer.Write(node->rotation, sizeof(node->rotation));
			writer.Write(node->quaternion, sizeof(node->quaternion));
			writer.Write(node->scale, sizeof(node->scale));
			writer.Write(node->matrix, sizeof(node->matrix));
			writer.Write(node->color, sizeof(node->color));
			if (node->kind == 1)
			{
				// Each level is a count followed by its mesh ids: one level with meshes 1 and 2 is
				// stored as 1, 2, 1, 2.
				writer.Write<int32_t>(int32_t(node->lods.size()));
				for (GMFLod* lod : node->lods)
				{
					writer.Write<int32_t>(int32_t(lod->meshes.size()));
					writer.Write(lod->meshes.data(), lod->meshes.size() * sizeof(int32_t));
				}
			}
			else
			{
				writer.Write<int32_t>(0);
			}
			EndRecord(writer, start);
		}

		// Fills the gaps in the table. This leaves the writer's position inside the table, so
		// anything appended afterwards needs a seek to the end first.
		for (int i = 0; i < 4; ++i)
		{
			writer.Seek(offsets[i]);
			writer.Write<uint64_t>(sections[i]);
		}
		return true;
	}

	bool GMFFile::SaveFile(const std::string& path, int32_t flags)
	{
		MemWriter writer;
		// The whole image is built in memory first, so a failed save does not touch the disk.
		if (!Save(writer, flags)) return false;
		// The temporary file takes a short name of its own in the same folder, so any name the
		// system allows for the model is allowed for it too; "x" opens only a file that is new.
		const std::size_t slash = path.find_last_of('/');
		// Keeps the slash: "models/a.gmf" gives "models/", and a bare name gives the empty text,
		// the current folder. Staying in one folder also keeps the rename within one file system.
		const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
		// The address of a local object differs between threads saving at the same moment, so they
		// start from different names. Any name already taken makes the open fail, and the next
		// number is tried.
		const uint64_t stamp = uint64_t(reinterpret_cast<uintptr_t>(&writer));
		std::string temporary;
		std::FILE* file = nullptr;
		for (uint32_t attempt = 0; attempt < 64 && file == nullptr; ++attempt)
		{
			temporary = folder + ".gmf" + std::to_string(stamp + attempt) + ".tmp";
			file = std::fopen(temporary.c_str(), "wbx");
		}
		if (file == nullptr) return false;
		const uint64_t size = writer.GetSize();
		bool whole = size == 0 || std::fwrite(writer.Data(), 1, size, file) == size;
		// The call stands before whole, so the flush and the close below run even after a failed
		// write; the other order would skip them and leave the file open.
		whole = std::fflush(file) == 0 && whole;
		whole = std::fclose(file) == 0 && whole;
		if (!whole || std::rename(temporary.c_str(), path.c_str()) != 0)
		{
			std::remove(temporary.c_str());
			return false;
		}
		return true;
	}

	bool GMFFile::SaveFile(const std::u16string& path, int32_t flags)
	{
		return SaveFile(ToUtf8(path), flags);
	}

	bool GMFFile::Load(MemReader& reader)
	{
		// The old objects go before the magic is checked, so even a refused image leaves the lists
		// empty.
		Clear();
		char magic[4];
		reader.Read(magic, 4);
		if (std::memcmp(magic, Magic, 4) != 0) return false;
		int32_t fileversion = 0;
		reader.Read(fileversion);
		if (fileversion != VERSION) return false;
		version = fileversion;
		const std::string text = reader.ReadString();
		const auto bounded = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
			const bool opens = event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
			// depth counts the levels already open, so the 512th level passes at depth 511 and the
			// 513th is refused at 512, the same limit as in Save. Throwing stops the parser before
			// it builds any deeper.
			if (opens && depth >= MaxPropertyDepth) throw PropertiesTooDeep;
			return true;
		};
		*properties = text.empty() ? nlohmann::json() : nlohmann::json::parse(text, bounded);

		uint64_t counts[4];
		uint64_t offsets[4];
		// The whole table is read before any section, because opening a section moves the reader
		// away from it.
		for (int i = 0; i < 4; ++i)
		{
			counts[i] = Take<uint64_t>(reader);
			offsets[i] = Take<uint64_t>(reader);
		}

		OpenSection(reader, offsets[0], counts[0]);
		for (uint64_t n = 0; n < counts[0]; ++n)
		{
			MemReader record = OpenRecord(reader);
			// The file owns the texture from here on, so it is still released if a later read
			// throws.
			GMFTexture* texture = new GMFTexture(this);
			texture->path = record.ReadWString();
			texture->data = TakeBlock(record, texture->size);
		}

		OpenSection(reader, offsets[1], counts[1]);
		for (uint64_t n = 0; n < counts[1]; ++n)
		{
			MemReader record = OpenRecord(reader);
			GMFMaterial* material = new GMFMaterial(this);
			material->path = record.ReadWString();
			material->data = TakeBlock(record, material->size);
		}

		OpenSection(reader, offsets[2], counts[2]);
		for (uint64_t n = 0; n < counts[2]; ++n)
		{
			MemReader record = OpenRecord(reader);
			// The 3 is only a starting value; the stored polygon size replaces it in the next
			// read.
			GMFMesh* mesh = new GMFMesh(this, 3);
			record.Read(mesh->polygonsize);
			record.Read(mesh->material);
			record.Read(&mesh->bounds, sizeof(Aabb));
			const uint64_t vertexcount = TakeCount(record, sizeof(GMFVertex));
			// Safe to size the vector by the stored count only because TakeCount has held it to
			// the bytes left in the record.
			mesh->vertices.resize(vertexcount);
			record.Read(mesh->vertices.data(), vertexcount * sizeof(GMFVertex));
			const uint64_t indexcount = TakeCount(record, sizeof(int32_t));
			mesh->indices.resize(indexcount);
			record.Read(mesh->indices.data(), indexcount * sizeof(int32_t));
			Take<int32_t>(record);
		}

		OpenSection(reader, offsets[3], counts[3]);
		for (uint64_t n = 0; n < counts[3]; ++n)
		{
			MemReader record = OpenRecord(reader);
			// Read before the node exists because the constructor needs it, and AddLod returns
			// null for any kind but 1.
			const int32_t kind = Take<int32_t>(record);
			GMFNode* node = new GMFNode(this, kind);
			record.Read(node->parent);
			node->name = record.ReadWString();
			record.Read(node->flags);
			record.Read(node->position, sizeof(node->position));
			record.Read(node->rotation, sizeof(node->rotation));
			record.Read(node->quaternion, sizeof(node->quaternion));
			record.Read(node->scale, sizeof(node->scale));
			record.Read(node->matrix, sizeof(node->matrix));
			record.Read(node->color, sizeof(node->color));
			// Other kinds have a single zero left in the record, which needs no reading.
			if (kind != 1) continue;
			const int32_t levels = Take<int32_t>(record);
			// Each level takes at least the 4 bytes of its count, so 20 bytes left allow at most 5
			// levels. Negative counts are refused before the conversion to unsigned.
			if (levels < 0 || uint64_t(levels) > record.Remaining() / 4) throw InvalidRecord;
			for (int32_t level = 0; level < levels; ++level)
			{
				GMFLod* lod = node->AddLod();
				const int32_t count = Take<int32_t>(record);
				if (count < 0 || uint64_t(count) > record.Remaining() / 4) throw InvalidRecord;
				for (int32_t m = 0; m < count; ++m) lod->AddMesh(Take<int32_t>(record));
			}
		}
		return true;
	}
}
