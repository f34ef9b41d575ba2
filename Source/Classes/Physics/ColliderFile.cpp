/*
 * Reads and writes colliders as ".phy" files, in a binary and a JSON form. LoadCollider looks in
 * the asset cache, then sets the path and calls Reload, which opens the file and passes the stream
 * to Load. Load picks the form from the first four bytes and reads into a separate collider, whose
 * contents are adopted only when the whole read succeeds. Both forms build their members through
 * the same helpers, so size, offset and rotation mean the same in each. Saving goes the other way
 * through WriteJson and writes JSON only.
 */
#include <cstring>
#include <nlohmann/json.hpp>

#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/Json.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/SaveFlags.h"
#include "../Files/Stream.h"
#include "Collider.h"
#include "PhysicsMessages.h"
#include "PhysicsShape.h"

namespace Orvex
{
	namespace
	{
		// The path as messages show it: without the current folder.
		WString ColliderFileShort(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		// A member made of points alone: a hull (x, y, z per point) or a triangle mesh (nine per
		// triangle), with no placement.
		std::shared_ptr<Collider> ColliderFilePoints(int32_t kind, std::vector<float> points)
		{
			auto member = std::make_shared<Collider>();
			member->physicsShape = std::make_shared<Physics::PhysicsShape>();
			if (kind == COLLIDER_CONVEXHULL)
				member->physicsShape->hull = true;
			else
				member->physicsShape->mesh = true;
			member->kind = kind;
			// The description gets its copy first, because the move on the next line leaves the
			// local list without its points.
			member->physicsShape->points = points;
			member->points = std::move(points);
			return member;
		}

		// A primitive member from the three placement vectors, as the factories make them.
		std::shared_ptr<Collider> ColliderFilePrimitive(int32_t kind, const Vec3& size, const Vec3& offset, const Vec3& rotation)
		{
			// The factories take a radius and the stored size holds the diameter, hence the
			// halves. A cylinder of size (4, 5, 9) comes back as (4, 5, 4), since size.z is not
			// read, and a sphere uses size.x and offset alone.
			switch (kind)
			{
			case COLLIDER_BOX: return CreateBoxCollider(size, offset, rotation);
			case COLLIDER_CYLINDER: return CreateCylinderCollider(size.x * 0.5f, size.y, offset, rotation);
			case COLLIDER_CONE: return CreateConeCollider(size.x * 0.5f, size.y, offset, rotation);
			case COLLIDER_SPHERE: return CreateSphereCollider(size.x * 0.5f, offset);
			default: return nullptr;
			}
		}

		// Takes over everything that makes the shape; the asset's own path and times stay.
		void ColliderFileAdopt(Collider& to, Collider& from)
		{
			// The cached shapes and bounds belong to the old geometry, so they go before the new
			// fields arrive. scale is not taken over: it stays as set on the receiving collider.
			to.shape2D.reset();
			to.outlineMesh.reset();
			to.kitCollision.reset();
			to.boundsValid = false;
			to.kind = from.kind;
			to.size = from.size;
			to.offset = from.offset;
			to.rotation = from.rotation;
			to.meshes = from.meshes;
			to.points = from.points;
			to.subShapes = from.subShapes;
			// The description is shared with the source, not copied. A fresh one stands in for
			// null, so physicsShape can be followed after any adoption.
			to.physicsShape = from.physicsShape ? from.physicsShape : std::make_shared<Physics::PhysicsShape>();
		}

		// Fills the collider as a compound of the members; one member is used as it is, and
		// without any the collider stays empty.
		void ColliderFileAssemble(Collider& into, const std::vector<std::shared_ptr<Collider>>& members)
		{
			if (members.empty()) return;
			// A file with one sphere gives a collider of kind sphere, and one with two gives a
			// compound. The temporary compound lives until the call ends, long enough for its
			// lists and description to be taken over.
			ColliderFileAdopt(into, members.size() == 1 ? *members[0] : *CreateCompoundCollider(members));
		}

		// The binary form after its magic. Every count is checked against the bytes left before
		// anything is read for it.
		bool ColliderFileReadBinary(Collider& into, Stream& stream)
		{
			const int32_t version = stream.ReadInt();
			// Nothing but version 2 is read. The check comes before the counts, as their meaning
			// depends on the version.
			if (version != 2)
			{
				Print(PhysicsMessages::UnsupportedShapeVersion);
				return false;
			}
			const uint64_t size = stream.GetSize();
			const auto left = [&]() -> uint64_t {
				const uint64_t at = stream.GetPosition();
				return at < size ? size - at : 0;
			};
			// Dividing the bytes left, instead of multiplying the count, cannot overflow however
			// large the count in the file is. With 100 bytes left and 12 to an item, up to 8 fit.
			// Negative counts fail as well, which makes the later casts to unsigned sizes valid.
			const auto fits = [&](int64_t count, uint64_t bytesEach) { return count >= 0 && uint64_t(count) <= left() / bytesEach; };

			// A file cut inside the count would read as none: an empty collider from half a file.
			if (!fits(1, 4)) return false;
			const int32_t count = stream.ReadInt();
			// Every entry holds at least its kind.
			if (!fits(count, 4)) return false;
			std::vector<std::shared_ptr<Collider>> members;
			for (int32_t entry = 0; entry < count; ++entry)
			{
				if (!fits(1, 4)) return false;
				const int32_t kind = stream.ReadInt();
				if (kind >= COLLIDER_BOX && kind <= COLLIDER_SPHERE)
				{
					if (!fits(9, 4)) return false;
					float values[9];
					for (float& value : values) value = stream.ReadFloat();
					// The file stores offset, rotation and size in that order, while the helper
					// takes size first.
					const Vec3 offset(values[0], values[1], values[2]), rotation(values[3], values[4], values[5]), extent(values[6], values[7], values[8]);
					members.push_back(ColliderFilePrimitive(kind, extent, offset, rotation));
				}
				else if (kind == COLLIDER_CONVEXHULL)
				{
					if (!fits(1, 4)) return false;
					const int32_t n = stream.ReadInt();
					if (!fits(n, 12)) return false;
					std::vector<float> points(size_t(n) * 3);
					for (float& value : points) value = stream.ReadFloat();
					// A hull of three points or fewer is left out without failing the file. Its
					// floats have been read by then, so the stream already stands at the next
					// entry.
					if (n > 3) members.push_back(ColliderFilePoints(COLLIDER_CONVEXHULL, std::move(points)));
				}
				else if (kind == COLLIDER_MESH)
				{
					if (!fits(2, 4)) return false;
					const int32_t v = stream.ReadInt();
					const int32_t t = stream.ReadInt();
					// The vertex count is checked on its own, and the triangle count only after
					// the positions are read, when the bytes left no longer include them.
					if (!fits(v, 12)) return false;
					std::vector<Vec3> positions(static_cast<size_t>(v));
					for (Vec3& p : positions)
					{
						p.x = stream.ReadFloat();
						p.y = stream.ReadFloat();
						p.z = stream.ReadFloat();
					}
					if (!fits(t, 12)) return false;
					std::vector<float> points;
					for (int32_t triangle = 0; triangle < t; ++triangle)
					{
						int32_t corners[3];
						for (int32_t& corner : corners)
						{
							corner = stream.ReadInt();
							// One index outside the vertices fails the whole file. Since the
							// members are assembled only at the end, the receiving collider is
							// still untouched.
							if (corner < 0 || corner >= v) return false;
						}
						// A triangle with two equal corners has no surface.
						if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2]) continue;
						for (const int32_t corner : corners)
						{
							const Vec3& p = positions[size_t(corner)];
							// Indices are resolved here, so corners shared between triangles are
							// repeated and every triangle takes nine floats, the form
							// GetKitCollision expects.
							points.insert(points.end(), {p.x, p.y, p.z});
						}
					}
					if (!points.empty()) members.push_back(ColliderFilePoints(COLLIDER_MESH, std::move(points)));
				}
			}
			// Reached only when every entry has been read. A file with no usable member is still a
			// success and leaves the collider empty.
			ColliderFileAssemble(into, members);
			return true;
		}

		// Component i of the vector takes element i of the array where that is a number.
		void ColliderFileVector(const nlohmann::json& entry, const char* key, Vec3& target)
		{
			// A missing key or a value that is not an array leaves the target alone, so the
			// caller's defaults count. Over (1, 1, 1), the array [2, "x", 5] gives (2, 1, 5).
			const auto found = entry.find(key);
			if (found == entry.end() || !found->is_array()) return;
			for (size_t i = 0; i < 3 && i < found->size(); ++i)
			{
				const nlohmann::json& element = (*found)[i];
				if (element.is_number()) target[int(i)] = element.get<float>();
			}
		}

		nlohmann::json ColliderFileArray(const Vec3& v)
		{
			return nlohmann::json::array({double(v.x), double(v.y), double(v.z)});
		}

		// In the order of the kinds 1 to 6, so kind - 1 is the index. ReadJson compares against
		// the same words, so a change here has to be made there too.
		const char* const ColliderFileShapeNames[] = {"BOX", "CYLINDER", "CONE", "SPHERE", "CONVEXHULL", "MESH"};

		bool ColliderFileWriteEntry(nlohmann::json& entry, const Collider& collider, const std::shared_ptr<Stream>& companion, int32_t flags)
		{
			entry = nlohmann::json::object();
			// Other kinds get no name, and ReadJson makes no member of an entry without one.
			if (collider.kind >= COLLIDER_BOX && collider.kind <= COLLIDER_MESH) entry["shape"] = ColliderFileShapeNames[collider.kind - 1];
			if (collider.kind != COLLIDER_CONVEXHULL && collider.kind != COLLIDER_MESH)
			{
				entry["size"] = ColliderFileArray(collider.size);
				entry["offset"] = ColliderFileArray(collider.offset);
				entry["rotation"] = ColliderFileArray(collider.rotation);
				return true;
			}
			if ((flags & SAVE_ASCII) != 0 || !companion)
			{
				// Without a companion, or in ASCII, the points go inline as plain numbers.
				// ReadJson tells the two forms apart by the type of "vertices": an array holds the
				// points, an integer is a byte offset.
				nlohmann::json list = nlohmann::json::array();
				for (const float value : collider.points) list.push_back(double(value));
				entry["vertices"] = std::move(list);
				return true;
			}
			entry["vertexCount"] = uint64_t(collider.points.size() / 3);
			// The position must be noted before the write below moves it, as it is where the
			// reader will seek to.
			entry["vertices"] = companion->GetPosition();
			// Only whole points are written, to agree with the count above: 10 floats give 3
			// points, 9 floats and 36 bytes.
			const size_t floats = collider.points.size() / 3 * 3;
			if (floats > 0) companion->Write(collider.points.data(), floats * sizeof(float));
			return true;
		}
	}

	bool Collider::Reload(int32_t flags)
	{
		if (m_path.empty()) return false;
		const bool quiet = (flags & LOAD_QUIET) != 0;
		// Taken before the read, so if the file is rewritten meanwhile the older time is kept, not
		// one belonging to content that was never read.
		const int64_t time = FileTime(m_path);
		if (!quiet) Print(WString(PhysicsMessages::LoadingCollider) + u" \"" + ColliderFileShort(m_path) + u"\"");
		const std::shared_ptr<Stream> stream = ReadFile(m_path, static_cast<LoadFlags>(flags));
		if (!stream)
		{
			if (!quiet) Print(WString(PhysicsMessages::FailedToReadFile) + u" \"" + ColliderFileShort(m_path) + u"\".");
			return false;
		}
		const bool loaded = Load(stream, flags);
		stream->Close();
		if (!loaded) return false;
		// Set only after a successful load. Zero stands in for a negative time, which would turn
		// into a huge number when made unsigned.
		fileTime = uint64_t(time > 0 ? time : 0);
		return true;
	}

	bool Collider::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (!stream) return false;
		// Read into a collider of its own: a failure halfway leaves this one as it was.
		auto incoming = std::make_shared<Collider>();
		// The constructor makes no description, and Reset does. Without it, a JSON collider with
		// no "subShapes" would be left without one.
		incoming->Reset();
		const uint64_t start = stream->GetPosition();
		bool binary = false;
		if (stream->GetSize() >= start + 4)
		{
			char magic[4] = {};
			stream->Read(magic, 4);
			// Four bytes are compared, so the zero that ends the literal counts too: text that
			// merely begins with these letters is not taken as binary. A stream with under four
			// bytes left goes to the JSON branch.
			binary = std::memcmp(magic, "PHY", 4) == 0;
		}
		bool loaded = false;
		try
		{
			if (binary)
				loaded = ColliderFileReadBinary(*incoming, *stream);
			else
			{
				// The test above has used up four bytes that belong to the text.
				stream->Seek(start);
				const nlohmann::json document = LoadJson(stream);
				if (document.is_object())
				{
					const auto found = document.find("collider");
					// No companion is passed, so a file whose points are given as an offset fails
					// to load. Save keeps to this by writing them inline.
					if (found != document.end() && found->is_object()) loaded = incoming->ReadJson(*found, nullptr, flags);
				}
			}
		}
		catch (const std::exception&)
		{
			// Errors thrown by the JSON library or by a failed allocation become an ordinary
			// failed load, and this collider stays as it was.
			loaded = false;
		}
		if (!loaded) return false;
		ColliderFileAdopt(*this, *incoming);
		return true;
	}

	bool Collider::ReadJson(const nlohmann::json& value, const std::shared_ptr<Stream>& companion, int32_t)
	{
		if (!value.is_object()) return false;
		// Set before the list is looked for, so an object without "subShapes" is a valid, empty
		// compound.
		kind = COLLIDER_COMPOUND;
		const auto list = value.find("subShapes");
		if (list == value.end() || !list->is_array()) return true;
		// The description is replaced, not emptied, so that whoever holds the old one keeps it
		// unchanged. subShapes is appended to, so call this on a freshly reset collider, as Load
		// does.
		physicsShape = std::make_shared<Physics::PhysicsShape>();
		physicsShape->compound = true;
		kitCollision.reset();
		boundsValid = false;
		for (const nlohmann::json& entry : *list)
		{
			if (!entry.is_object()) continue;
			// An entry without "size" gets 1 on each axis, while offset and rotation start at
			// zero.
			Vec3 extent(1.0f), offset, turn;
			std::vector<float> points;
			ColliderFileVector(entry, "rotation", turn);
			ColliderFileVector(entry, "offset", offset);
			ColliderFileVector(entry, "size", extent);
			const auto shapeFound = entry.find("shape");
			const std::string shape = shapeFound != entry.end() && shapeFound->is_string() ? shapeFound->get<std::string>() : std::string();
			std::shared_ptr<Collider> member;
			if (shape == "BOX")
				member = ColliderFilePrimitive(COLLIDER_BOX, extent, offset, turn);
			else if (shape == "CYLINDER")
				member = ColliderFilePrimitive(COLLIDER_CYLINDER, extent, offset, turn);
			else if (shape == "CONE")
				member = ColliderFilePrimitive(COLLIDER_CONE, extent, offset, turn);
			else if (shape == "SPHERE")
				member = ColliderFilePrimitive(COLLIDER_SPHERE, extent, offset, turn);

			const auto vertices = entry.find("vertices");
			if (vertices != entry.end() && (vertices->is_array() || vertices->is_number_integer()))
			{
				if (vertices->is_array())
				{
					for (const nlohmann::json& element : *vertices)
					{
						if (element.is_number()) points.push_back(element.get<float>());
					}
				}
				else
				{
					const auto counted = entry.find("vertexCount");
					// An offset is of use only with a count and a companion to read from. Negative
					// numbers are integers too but not unsigned ones, so they fail here instead of
					// wrapping to a large position.
					if (counted == entry.end() || !counted->is_number_unsigned() || !companion || !vertices->is_number_unsigned()) return false;
					// Testing the position against the size first keeps size - at from wrapping
					// below zero. With 100 bytes and a position of 40, at most 60 / 12 = 5 points
					// are accepted.
					const uint64_t count = counted->get<uint64_t>(), at = vertices->get<uint64_t>(), size = companion->GetSize();
					// The block must lie inside the companion before the list is sized for it.
					if (count < 3 || at > size || count > (size - at) / 12) return false;
					points.resize(size_t(count) * 3);
					companion->Seek(at);
					// A short read is a failure, since the rest of the list would hold zeros and
					// pass for real points.
					if (companion->Read(points.data(), count * 12) != count * 12) return false;
				}
				if (shape == "CONVEXHULL")
				{
					// Cut down to whole points, 14 floats becoming 12. Meshes below are cut to
					// whole triangles, 20 floats becoming 18.
					points.resize(points.size() / 3 * 3);
					member = ColliderFilePoints(COLLIDER_CONVEXHULL, std::move(points));
				}
				else if (shape == "MESH")
				{
					points.resize(points.size() / 9 * 9);
					member = ColliderFilePoints(COLLIDER_MESH, std::move(points));
				}
			}
			if (!member) continue;
			// These three lists are filled in step: a member's collider, its description and its
			// matrix have the same index, and skipped entries add to none of them.
			physicsShape->subshapes.push_back(member->physicsShape);
			physicsShape->matrices.push_back(Mat4());
			subShapes.push_back(member);
		}
		return true;
	}

	bool Collider::WriteJson(nlohmann::json& value, const std::shared_ptr<Stream>& companion, int32_t flags)
	{
		nlohmann::json list = nlohmann::json::array();
		if (kind != COLLIDER_COMPOUND)
		{
			// The list always has entries of the same form, so the reader needs no second case. A
			// plain box read back through ReadJson is a compound of one, for which GetKitCollision
			// uses the member's shape directly.
			list.push_back(nlohmann::json::object());
			ColliderFileWriteEntry(list.back(), *this, companion, flags);
		}
		else
		{
			for (const std::shared_ptr<Collider>& member : subShapes)
			{
				if (!member) continue;
				list.push_back(nlohmann::json::object());
				ColliderFileWriteEntry(list.back(), *member, companion, flags);
			}
		}
		// A value that is not an object is replaced, but an existing object keeps its other keys.
		if (!value.is_object()) value = nlohmann::json::object();
		value["subShapes"] = std::move(list);
		return true;
	}

	bool Collider::Save(const WString& path, int32_t flags)
	{
		nlohmann::json document = nlohmann::json::object();
		// Indexing a missing key adds a null value, which WriteJson then turns into an object.
		if (!WriteJson(document["collider"], nullptr, flags)) return false;
		return SaveJson(document, path);
	}

	std::shared_ptr<Collider> LoadCollider(const WString& path, int32_t flags)
	{
		if (path.empty()) return nullptr;
		bool managed = (flags & (LOAD_UNMANAGED | LOAD_NO_CACHE)) == 0;
		// Web addresses are used as given, and file paths are made absolute, so one file reached
		// by two relative paths has one cache key.
		const WString absolute = IsUrl(path) ? path : RealPath(path);
		if (auto cached = FindLoadedAsset<Collider>(absolute, managed)) return cached;
		auto collider = std::make_shared<Collider>();
		collider->Reset();
		// The path has to be set first, because Reload takes no path and fails when the collider's
		// own is empty.
		collider->SetPath(absolute);
		if (!collider->Reload(flags))
		{
			if ((flags & LOAD_QUIET) == 0) Print(WString(PhysicsMessages::FailedToLoadCollider) + u" \"" + ColliderFileShort(absolute) + u"\"");
			collider->SetPath(WString());
			return nullptr;
		}
		// Registered only once loaded, so a collider that failed to load is not handed out to
		// later callers.
		if (managed) collider->RegisterLoadedAsset();
		return collider;
	}
}
