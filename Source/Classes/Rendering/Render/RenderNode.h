#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "../../Core/Command.h"
#include "../../Core/Object.h"
#include "../../Math/Aabb.h"
#include "../../Math/Mat4.h"
#include "../../Math/Vec2.h"
#include "../../Math/iVec4.h"

namespace Orvex
{
	namespace Core
	{
		class IDHandle;
	}

	namespace Culling
	{
		class CullingNode;
	}

	namespace Render
	{
		class RenderSkeleton;
		class RenderWorld;

		// The render thread's twin of an entity and the base of every drawn scene object. It keeps
		// two states of the entity's transform and colour (the latest command's and the one drawn
		// before it), draws the state between them at the world's interpolation factor, packs that
		// into its run of 64-byte blocks of the instance buffer, and forwards everything visibility
		// depends on to its culling twin through the culling thread's batch. Render thread only
		// after construction: the main thread reaches it by posting bound calls.
		class RenderNode : public Object
		{
		public:
			static constexpr int32_t RECORDFLOATS = 16;
			static constexpr int32_t BLOCKBYTES = 64;
			// Flag bits of record word 15.
			static constexpr int32_t FLAG_SOURCE = 1;
			static constexpr int32_t FLAG_LOCKED = 2;
			static constexpr int32_t FLAG_UNSCALED = 4;
			static constexpr int32_t FLAG_OWNED = 8;
			// Words 9 and 11 hold the clip region's corners (x0, y0) and (x1, y1) as signed
			// 16-bit halves, which the scene shaders keep their fragments inside.
			static constexpr int32_t FLAG_CLIPPED = 16;

			// Index 0 is the latest state, index 1 the state drawn before it.
			static constexpr int CURRENT = 0;
			static constexpr int PREVIOUS = 1;

			int32_t instanceIndex = -1;
			Vec2 mappingOffset;
			Vec2 mappingScale{1.0f, 1.0f};
			std::shared_ptr<Core::IDHandle> instanceHandle;
			bool interpolated = false;
			uint64_t entityHandle = 0;
			float recordByte = 0.0f;
			uint32_t layerMask = 1;
			int32_t flags = 0;
			std::shared_ptr<Culling::CullingNode> cullingTwin;
			std::weak_ptr<RenderWorld> renderWorld;
			// The world's frame count + 1 at the last SetMatrix; 0 until the first.
			uint64_t lastUpdateFrame = 0;
			int32_t twinValue = 0;
			bool recordFlagSource = false;
			std::array<Vec4, 2> color{Vec4(1.0f, 1.0f, 1.0f, 1.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f)};
			std::array<Vec3, 2> extraVector{};
			Vec4 renderColor{1.0f, 1.0f, 1.0f, 1.0f};
			Vec3 renderExtra;
			bool cullingOption = false;
			bool transformLocked = false;
			// Local to the parent; matrix below is global.
			std::array<Vec3, 2> position{};
			std::array<Quat, 2> rotation{};
			Mat4 renderMatrix;
			std::array<Aabb, 3> bounds{};
			// Set by SetClipRegion: sprites of interfaces clipped to their widget.
			bool clipped = false;
			iVec4 clipRegion;
			std::array<Vec3, 2> scale{Vec3(1.0f, 1.0f, 1.0f), Vec3(1.0f, 1.0f, 1.0f)};
			// The packed instance record; derived kinds that need more blocks make it longer.
			std::vector<float> record = std::vector<float>(RECORDFLOATS, 0.0f);
			Mat4 matrix;
			bool inMovingList = false;
			// Queued in its world's dirty nodes.
			bool inDirtySet = false;
			// Where UploadInstance reads the first block's index: this node's instanceIndex unless a
			// derived kind points it at another member of its own.
			const int32_t* indexSource = &instanceIndex;
			int32_t recordBlocks = 1;
			int32_t recordMode = 1;
			bool markDirtyOnMatrix = false;
			bool twinOption = false;
			bool hidden = false;
			// A node whose instance index this node's record carries in place of a skeleton's.
			std::weak_ptr<RenderNode> recordOwner;
			// Whose bone records the node's skinned meshes read; its index goes into record word 9.
			std::shared_ptr<RenderSkeleton> skeleton;
			bool regionSet = false;
			// x, y, width, height.
			std::array<int32_t, 4> region{};
			std::array<int32_t, 2> overrideWords{};
			int32_t auxiliaryValue = 0;
			std::weak_ptr<RenderNode> parent;
			std::vector<std::shared_ptr<RenderNode>> children;
			// Kept for derived kinds; nothing here uses them.
			std::array<Vec3, 2> derivedVectors{};
			std::array<Vec3, 2> derivedVectors2{};
			uint64_t derivedValue = 0;
			std::map<int32_t, std::shared_ptr<Object>> derivedMap;
			std::weak_ptr<Object> derivedReference;

			RenderNode();
			~RenderNode() override;

			// Commands posted by the main thread are marked so; the others are called on the render
			// thread by the world, the cycle or derived kinds.
			virtual void SetTwinFlag(bool mode); // command
			virtual void SetAuxiliaryValue(int32_t value);
			virtual void SetOverrideWords(int32_t first, int32_t second);
			virtual void SetRegion(bool enabled, int32_t x, int32_t y, int32_t width, int32_t height); // command
			virtual void SetMappingParameters(float offsetx, float offsety, float scalex, float scaley); // command
			virtual void SetLayerMask(uint32_t mask); // command
			// Queues the node's record for upload before the next frame is submitted.
			virtual void MarkDirty();
			// Command of the entity's destructor: the node stops being drawn at once.
			virtual void Release();
			virtual void SetEntityHandle(uint64_t handle);
			virtual void SnapToCurrent();
			virtual void AddToMovingList();
			// Hidden itself or under a hidden parent.
			virtual bool IsHidden();
			virtual void SetHidden(bool mode); // command
			virtual bool IntersectsPoint(const Vec3& point, float margin);
			virtual void SetTransformLocked(bool mode); // command
			virtual void SetCullingOption(bool mode); // command
			// Packs the instance record from the drawn state. Derived kinds write their own words
			// first and then call this.
			virtual void UpdateRecord();
			virtual void SetRecordMode(int32_t mode);
			virtual void SetTwinValue(int32_t value); // command
			// kind 0: reference point for distances; 1: world box; 2: local box.
			virtual void SetBounds(const Aabb& box, int32_t kind); // command
			// Only what falls inside the region (render-target pixels, y down) is drawn while on.
			virtual void SetClipRegion(bool enable, const iVec4& region); // command
			// Command of the world's entity synchronisation: the global matrix and the local
			// transform and colour; the last two vectors are for derived kinds (extra is the first).
			virtual void SetMatrix(const Mat4& matrix, const Vec3& position, const Quat& rotation, const Vec3& scale, const Vec4& color, const Vec3& extra, const Vec3& unused);
			virtual void Interpolate(float factor);
			virtual void SnapToCurrentAndMark();
			virtual void SetWorld(std::shared_ptr<RenderWorld> world); // command
			// Writes the record into the node's blocks of the instance buffer; nothing before an
			// index is allocated or once the world is gone.
			virtual void UploadInstance();
			virtual void SetParent(std::shared_ptr<RenderNode> parent); // command
			virtual void ReverseChildren(); // command
			// The culling twin reports the skeleton's index as drawn whenever the node is.
			virtual void SetSkeleton(std::shared_ptr<RenderSkeleton> skeleton); // command
			virtual void SetTwinOption(bool mode); // command
			// Reserves recordBlocks consecutive instance indices; none (index -1) when every one is taken.
			virtual void AllocateInstance();

			// Word index of the packed record, read as the integer bit pattern the shaders see.
			int32_t RecordWord(int32_t word) const;

		protected:
			// Runs the call on the culling twin through the culling thread's batch (at once when
			// there is no culling thread).
			void PostTwin(Core::Command command);
		};
	}
}
