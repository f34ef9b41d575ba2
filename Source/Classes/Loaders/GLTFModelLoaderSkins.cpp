#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "../Core/Unicode.h"
#include "../Files/Print.h"
#include "../Math/TransformFunctions.h"
#include "../Models/AnimBone.h"
#include "../Models/Bone.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../Models/Sequence.h"
#include "../Models/Skeleton.h"
#include "GLTFModelLoader.h"
#include "LoadersMessages.h"

// The glTF reader's skeleton stage: a bone per model of the hierarchy, the skins' meshes posed in
// their bind pose, the meshes of other nodes bound whole to their node's bone, and each animation
// resampled at equal steps into one sequence per bone.
namespace Orvex::Core
{
	namespace
	{
		namespace SkinMessages = LoadersMessages;

		// Key frames one load may make over all its animations (36 bytes each): a file of a few
		// megabytes could otherwise ask for a million frames on each of hundreds of bones. Each
		// bone holds a sequence per animation, charged as this many key frames besides its own
		// (its record, name and list entries), so thousands of empty animations over thousands
		// of nodes cannot ask for millions of sequences either.
		constexpr int64_t GLTFSkinsMaxKeyFrames = int64_t(1) << 22;
		constexpr int64_t GLTFSkinsSequenceCost = 8;

		void GLTFSkinsBoneMissing(int32_t bone)
		{
			Warn(WString(SkinMessages::BoneMissing) + WString(int64_t(bone)) + SkinMessages::BoneMissingEnd);
		}

		int32_t GLTFSkinsNodeOf(const GLTFContent& content, const Entity* entity)
		{
			const auto found = content.nodeindices.find(dynamic_cast<const Model*>(entity));
			return found == content.nodeindices.end() ? -1 : found->second;
		}

		// One path's keys of one node, ordered by time, one key a time (a later channel's key at
		// the same time replaces the earlier). Sorted arrays: a map's node per key made loading
		// an animated file mostly allocation.
		using GLTFSkinsKeys = std::vector<std::pair<float, Vec4>>;

		void GLTFSkinsOrder(GLTFSkinsKeys& keys)
		{
			std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
			size_t kept = 0;
			for (size_t i = 0; i < keys.size(); ++i)
			{
				if (kept > 0 && keys[kept - 1].first == keys[i].first) keys[kept - 1] = keys[i];
				else keys[kept++] = keys[i];
			}
			keys.resize(kept);
		}

		// The keys around time t: the one at or before it and the next, the first twice before
		// the first and the last twice after the last; u is how far t lies between them.
		void GLTFSkinsPick(const GLTFSkinsKeys& keys, float t, Vec4& a, Vec4& b, float& u)
		{
			auto next = std::upper_bound(keys.begin(), keys.end(), t, [](float time, const auto& key) { return time < key.first; });
			if (next == keys.begin())
			{
				a = b = next->second;
				u = 1.0f;
				return;
			}
			const auto at = std::prev(next);
			if (next == keys.end()) next = at;
			a = at->second;
			b = next->second;
			u = at->first < next->first ? (t - at->first) / (next->first - at->first) : 1.0f;
		}
	}

	void GLTFModelLoader::LoadBone(GLTFContent& content, const std::shared_ptr<Skeleton>& skeleton, const std::shared_ptr<Model>& root, const std::shared_ptr<Entity>& entity, const std::shared_ptr<Bone>& parent)
	{
		auto bone = std::make_shared<Bone>(parent, skeleton);
		if (parent) parent->kids.push_back(bone);
		bone->name = entity->name;
		const int32_t node = GLTFSkinsNodeOf(content, entity.get());
		if (node != -1)
		{
			content.bonetable.at(size_t(node)) = bone;
			// A node past the skeleton's slots keeps a bone that moves its kids but has no record.
			skeleton->SetBone(node, bone);
		}

		if (!skeleton->root)
		{
			skeleton->SetRoot(bone);
			bone->model = root;
		}
		else
		{
			bone->position = entity->GetPosition(false);
			bone->quaternion = entity->GetQuaternion(false);
			bone->rotation = entity->GetRotation(false);
			const Vec3 scale = entity->GetScale(false);
			bone->scale = (scale.x + scale.y + scale.z) / 3.0f;
		}
		// The meshes of a node without a skin follow its bone whole, the single root's too: an
		// animation of that node would otherwise move nothing on the screen.
		auto model = std::dynamic_pointer_cast<Model>(entity);
		if (model && node != -1 && content.nodes[size_t(node)].skin == -1)
		{
			const Mat4 from = model->GetMatrix(true);
			const Mat4 to = root->GetMatrix(true);
			std::vector<std::shared_ptr<Mesh>> bound;
			for (const auto& lod : model->lods)
			{
				for (const auto& mesh : lod->meshes)
				{
					if (bone->id < 0)
					{
						GLTFSkinsBoneMissing(node);
						continue;
					}
					// The node's meshes may be other nodes' too: the root takes its own copy.
					GLTFChargeGeometry(content, int64_t(mesh->vertices.size()), int64_t(mesh->indices.size()), u"node", node);
					auto copy = mesh->Copy();
					for (Vertex& vertex : copy->vertices)
					{
						vertex.position = TransformPoint(vertex.position, from, to);
						vertex.normal = TransformNormal(vertex.normal, from, to);
						vertex.boneindices[0] = uint8_t(bone->id & 0xFF);
						vertex.boneindices[1] = vertex.boneindices[2] = vertex.boneindices[3] = 0;
						vertex.boneweights = Vec4(255.0f, 0.0f, 0.0f, 0.0f);
					}
					copy->SetSkinned(true);
					copy->UpdateBounds();
					copy->UpdateTangents();
					bound.push_back(std::move(copy));
				}
			}
			// Cleared before the copies go in: the root may be this very model.
			if (!bound.empty()) model->Clear();
			for (const auto& copy : bound)
			{
				root->AddMesh(copy, 0);
				if (content.usedset.insert(copy.get()).second) content.used.push_back(copy);
			}
		}

		// A copy: the list may change under the walk.
		const std::vector<std::shared_ptr<Entity>> kids = entity->kids;
		for (const auto& kid : kids) LoadBone(content, skeleton, root, kid, bone);
	}

	void GLTFModelLoader::LoadSkin(GLTFContent& content, const std::shared_ptr<Model>& root, const std::shared_ptr<Model>& model, int32_t skin)
	{
		const int32_t node = GLTFSkinsNodeOf(content, model.get());
		if (node != -1 && content.nodes[size_t(node)].skin == skin && root->skeleton)
		{
			const Skeleton& skeleton = *root->skeleton;
			const Mat4 rootmatrix = root->GetMatrix(true);
			const Mat4 space = model->GetMatrix(true);
			for (const auto& lod : model->lods)
			{
				for (const auto& mesh : lod->meshes)
				{
					// A mesh two nodes share is posed once.
					if (!content.posed.insert(mesh.get()).second) continue;
					const bool weighted = std::any_of(mesh->vertices.begin(), mesh->vertices.end(), [](const Vertex& v) {
						return v.boneweights.x > 0.0f || v.boneweights.y > 0.0f || v.boneweights.z > 0.0f || v.boneweights.w > 0.0f;
					});
					for (Vertex& vertex : mesh->vertices)
					{
						if (!weighted) break;
						Vec3 position, normal;
						float used = 0.0f;
						const float* weights = &vertex.boneweights.x;
						for (int32_t k = 0; k < 4; ++k)
						{
							const float w = weights[k];
							if (w == 0.0f) continue;
							const int32_t b = vertex.boneindices[k];
							const Bone* bone = size_t(b) < skeleton.bones.size() ? skeleton.bones[size_t(b)].get() : nullptr;
							if (bone == nullptr)
							{
								GLTFSkinsBoneMissing(b);
								continue;
							}
							Vec3 p = vertex.position;
							Vec3 n = vertex.normal;
							const auto found = content.inversebinds.find(bone);
							if (found != content.inversebinds.end())
							{
								// Into the joint's space by its inverse bind matrix, then out of it
								// by the bone's pose into the model's own space (ours applies the
								// right operand first: the bone, then the root).
								const Mat4 bind = found->second.Inverse();
								p = TransformPoint(p, IdentityMat4, bind);
								n = TransformNormal(n, IdentityMat4, bind);
								p = TransformPoint(p, rootmatrix * bone->matrix, space);
								n = TransformNormal(n, rootmatrix * bone->matrix, space);
							}
							position += p * (w / 255.0f);
							normal += n * (w / 255.0f);
							used += w / 255.0f;
						}
						// Weights of missing bones go to the others.
						if (used <= 0.0f) continue;
						vertex.position = position / used;
						vertex.normal = normal.Normalize();
					}
					mesh->UpdateBounds();
					mesh->UpdateTangents();
				}
			}
		}
	}

	void GLTFModelLoader::BuildSkeleton(GLTFContent& content, const std::shared_ptr<Model>& root)
	{
		auto skeleton = CreateSkeleton();
		root->SetSkeleton(skeleton);
		content.bonetable.assign(content.nodes.size(), nullptr);
		LoadBone(content, skeleton, root, root, nullptr);
		skeleton->root->UpdateMatrix(true);
		skeleton->UpdateBoneData();

		// The models of each skin, in the hierarchy's pre-order, found in one walk: a walk per
		// skin would make thousands of skins over thousands of nodes a walk of millions.
		std::vector<std::vector<std::shared_ptr<Model>>> skinned(content.skins.size());
		std::vector<std::shared_ptr<Entity>> pending{root};
		while (!pending.empty())
		{
			const std::shared_ptr<Entity> entity = std::move(pending.back());
			pending.pop_back();
			pending.insert(pending.end(), entity->kids.rbegin(), entity->kids.rend());
			const int32_t node = GLTFSkinsNodeOf(content, entity.get());
			if (node == -1) continue;
			const int32_t skin = content.nodes[size_t(node)].skin;
			if (skin >= 0 && size_t(skin) < skinned.size()) skinned[size_t(skin)].push_back(std::static_pointer_cast<Model>(entity));
		}
		for (size_t skin = 0; skin < content.skins.size(); ++skin)
		{
			const auto& joints = content.skins[skin];
			const auto& matrices = content.skinmatrices.at(skin);
			for (size_t k = 0; k < joints.size(); ++k)
			{
				const int32_t node = joints[k];
				if (node < 0 || node > 255 || size_t(node) >= content.bonetable.size()) continue;
				const Bone* bone = content.bonetable[size_t(node)].get();
				if (bone == nullptr || bone == skeleton->root.get()) continue;
				// Without matrices each joint's is the identity, the format's default.
				content.inversebinds[bone] = matrices.empty() ? IdentityMat4 : matrices[k];
			}
			for (const auto& model : skinned[skin]) LoadSkin(content, root, model, int32_t(skin));
			content.inversebinds.clear();
		}
		// The bind pose is the rest pose the meshes are now posed in; the records are rebuilt
		// with the new inverse binds.
		skeleton->FinishBindPose();
		// Bones outside the slots (the root of several, nodes past 255) have no record but move
		// their kids: their mirrors take their poses too.
		for (const auto& bone : content.bonetable)
		{
			if (!bone || bone->id >= 0) continue;
			bone->inverseBind = bone->matrix.Inverse();
			Animation::AnimBone& mirror = *bone->animBone;
			mirror.position = bone->position;
			mirror.quaternion = bone->quaternion;
			mirror.scale = bone->scale;
			mirror.matrix = bone->matrix;
			mirror.inverseBind = bone->inverseBind;
		}

		// What every animation will make, charged before any is made: a file past the budget
		// ends here, without first making the sequences that fit.
		int64_t bones = 0;
		for (const auto& bone : content.bonetable) bones += bone ? 1 : 0;
		int64_t budget = GLTFSkinsMaxKeyFrames;
		for (size_t a = 0; a < content.animationlist.size(); ++a)
		{
			const int64_t needed = (bones + 1) * (int64_t(content.animationlist[a].frames) + 1 + GLTFSkinsSequenceCost);
			if (needed > budget) throw GLTFLoadFailure{WString(SkinMessages::GLTFRecordError) + u"animation " + WString(int64_t(a)) + SkinMessages::GLTFTooManyKeyFrames};
			budget -= needed;
		}
		for (size_t a = 0; a < content.animationlist.size(); ++a)
		{
			const GLTFAnimation& animation = content.animationlist[a];
			// Per node: translation, rotation and scale keys by time.
			std::map<int32_t, std::array<GLTFSkinsKeys, 3>> keys;
			for (size_t c = 0; c < animation.channels.size(); ++c)
			{
				const GLTFChannel& channel = animation.channels[c];
				if (size_t(channel.node) >= content.bonetable.size() || !content.bonetable[size_t(channel.node)])
				{
					Print(WString(SkinMessages::GLTFRecordError) + u"animation " + WString(int64_t(a)) + u" channel " + WString(int64_t(c)) + SkinMessages::GLTFChannelNoBone);
					continue;
				}
				auto& list = keys[channel.node][size_t(channel.path)];
				for (size_t i = 0; i < channel.times.size(); ++i) list.emplace_back(channel.times[i], channel.values[i]);
			}
			for (auto& [node, paths] : keys)
			{
				for (auto& list : paths) GLTFSkinsOrder(list);
			}

			const int32_t frames = animation.frames;
			const float duration = animation.duration;

			const WString name = Utf8ToUtf16(animation.name);
			// The single root's node rests where the root model stands.
			const Vec3 rootposition = root->GetPosition(false);
			const Quat rootrotation = root->GetQuaternion(false);
			const Vec3 restscale = root->GetScale(false);
			const Mat4 rest(rootposition, rootrotation, restscale);
			auto add = [&](Bone& bone, std::shared_ptr<Sequence> sequence) {
				bone.animations.push_back(sequence);
				// The skeleton is new and no thread holds its mirrors yet.
				bone.animBone->sequences.push_back(std::move(sequence));
			};
			for (size_t node = 0; node < content.bonetable.size(); ++node)
			{
				Bone* bone = content.bonetable[node].get();
				if (bone == nullptr) continue;
				auto sequence = std::make_shared<Sequence>();
				sequence->name = name;
				sequence->length = duration;
				// The keys are timed by the length, so the animation plays at its own pace at
				// speed 1.
				sequence->speed = 1.0f;
				const auto found = keys.find(int32_t(node));
				sequence->keyframes.resize(size_t(frames) + 1);
				for (int32_t i = 0; i <= frames; ++i)
				{
					KeyFrame& key = sequence->keyframes[size_t(i)];
					key.position = bone->position;
					key.scale = bone->scale;
					key.rotation = bone->quaternion;
					if (found == keys.end()) continue;
					if (bone == skeleton->root.get())
					{
						// Channels the root's node lacks keep its rest values.
						key.position = rootposition;
						key.rotation = rootrotation;
					}
					const float t = frames > 0 ? float(i) / float(frames) * duration : 0.0f;
					Vec4 from, to;
					float u = 1.0f;
					const auto& rotations = found->second[GLTF_PATH_ROTATION];
					if (!rotations.empty())
					{
						GLTFSkinsPick(rotations, t, from, to, u);
						key.rotation = Quat(-from.x, from.y, from.z, from.w).Slerp(Quat(-to.x, to.y, to.z, to.w), u);
					}
					const auto& translations = found->second[GLTF_PATH_TRANSLATION];
					if (!translations.empty())
					{
						GLTFSkinsPick(translations, t, from, to, u);
						key.position = Vec3(-from.x, from.y, from.z) * (1.0f - u) + Vec3(-to.x, to.y, to.z) * u;
					}
					// Scale keys are read and not applied.
					// The root model already stands where the node rests: its bone moves it
					// from there, or the node's own transform would count twice.
					if (bone == skeleton->root.get())
					{
						const Mat4 pose = rest.Inverse() * Mat4(key.position, key.rotation, restscale);
						key.position = pose.GetPosition();
						key.rotation = pose.GetQuaternion();
					}
				}
				add(*bone, std::move(sequence));
			}
			skeleton->root->UpdateMatrix(true);
			// Every bone holds one sequence per animation, the root too when it stands for no node.
			if (skeleton->root->id == -1)
			{
				auto sequence = std::make_shared<Sequence>();
				sequence->name = name;
				sequence->length = duration;
				sequence->keyframes.resize(size_t(frames) + 1);
				add(*skeleton->root, std::move(sequence));
			}
		}
		root->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		// A skeleton without a single bone in its slots has nothing to draw with.
		if (skeleton->boneData.empty()) root->SetSkeleton(nullptr);
	}
}
