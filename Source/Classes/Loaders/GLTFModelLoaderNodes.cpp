#include <algorithm>
#include <cmath>
#include <exception>

#include "../Assets/Material.h"
#include "../Core/Unicode.h"
#include "../Files/LoadFlags.h"
#include "../Files/Print.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../Models/ModelBase.h"
#include "GLTFModelLoader.h"
#include "LoadersMessages.h"

// The glTF reader's scene stage: the default scene's nodes become a hierarchy of models in the
// engine's convention (X mirrored), carrying the meshes the earlier stages made.
namespace Orvex::Core
{
	namespace
	{
		namespace NodeMessages = LoadersMessages;

		[[noreturn]] void GLTFModelLoaderNodesFail(int32_t node, const char16_t* ending)
		{
			throw GLTFLoadFailure{WString(NodeMessages::GLTFRecordError) + u"node " + WString(int64_t(node)) + ending};
		}

		// A vertex's bone indices, which name joints of the skin, become the joints' node indices.
		// A vertex holds one byte per index: a joint whose node is past 255 has no bone, so its
		// weight goes to the others (and the vertex would otherwise follow node 300 as bone 44).
		void GLTFModelLoaderNodesRemap(Vertex& vertex, const std::vector<int32_t>& joints)
		{
			float* weights = &vertex.boneweights.x;
			bool dropped = false;
			for (int32_t k = 0; k < 4; ++k)
			{
				uint8_t& bone = vertex.boneindices[k];
				if (bone >= joints.size()) continue;
				const int32_t node = joints[bone];
				if (node > 255 && weights[k] > 0.0f)
				{
					Warn(WString(NodeMessages::BoneMissing) + WString(int64_t(node)) + NodeMessages::BoneMissingEnd);
					weights[k] = 0.0f;
					dropped = true;
				}
				bone = uint8_t(node & 0xFF);
			}
			if (!dropped) return;
			const float sum = weights[0] + weights[1] + weights[2] + weights[3];
			if (sum <= 0.0f) return;
			for (int32_t k = 0; k < 4; ++k) weights[k] = std::round(weights[k] * 255.0f / sum);
		}

		// The placeholder a single root also carries: one degenerate triangle at the origin.
		void GLTFModelLoaderNodesPlaceholder(Model& model)
		{
			std::shared_ptr<Mesh> mesh = model.AddMesh(3, 0);
			for (int32_t n = 0; n < 3; ++n) mesh->AddVertex(Vec3(0.0f), Vec3(0.0f), Vec2(0.0f), 1.0f);
			mesh->AddPrimitive(0, 1, 2, 0);
			mesh->SetMaterial(CreateMaterial());
			mesh->Finalize();
		}
	}

	Mat4 GLTFMirroredMatrix(const float* m)
	{
		return Mat4(m[0], -m[1], -m[2], 0.0f, -m[4], m[5], m[6], 0.0f, -m[8], m[9], m[10], 0.0f, -m[12], m[13], m[14], 1.0f);
	}

	std::shared_ptr<Model> GLTFModelLoader::LoadNode(const WString& indent, GLTFContent& content, int32_t index, const std::shared_ptr<Model>& parent, int32_t flags)
	{
		// Indices were checked when the nodes were read; the walk itself must end.
		if (std::find(content.path.begin(), content.path.end(), index) != content.path.end()) GLTFModelLoaderNodesFail(index, NodeMessages::GLTFNodeOwnAncestor);
		if (content.path.size() >= size_t(MAXNODEDEPTH)) GLTFModelLoaderNodesFail(index, NodeMessages::GLTFNodeTooDeep);
		if (++content.made > MAXMODELSPERNODE * int64_t(content.nodes.size())) GLTFModelLoaderNodesFail(index, NodeMessages::GLTFTooManyModels);
		const GLTFNode& node = content.nodes.at(size_t(index));

		std::shared_ptr<Model> model = CreateModel(nullptr);
		model->isAssetNode = true;
		model->name = Utf8ToUtf16(node.name);
		if ((flags & LOAD_DUMP_INFO) != 0) Print(indent + NodeMessages::GLTFDumpNode + model->name + u"\"");
		content.nodeindices[model.get()] = index;

		if (node.hasrotation) model->SetRotation(Quat(-node.rotation.x, node.rotation.y, node.rotation.z, node.rotation.w));
		if (node.hastranslation) model->SetPosition(Vec3(-node.translation.x, node.translation.y, node.translation.z));
		if (node.hasscale) model->SetScale(node.scale);
		if (node.hasmatrix)
		{
			const Mat4 matrix = GLTFMirroredMatrix(node.matrix);
			model->SetMatrix(matrix);
			// The entity keeps its transform as position, rotation and positive scales, which
			// cannot hold a mirror: a mirroring matrix goes in as a negative x scale instead.
			if (matrix.Determinant() < 0.0f)
			{
				Mat4 turned = matrix;
				turned.i = -turned.i;
				turned.t = matrix.t;
				const Vec3 scale = matrix.GetScale();
				model->SetRotation(turned.GetQuaternion());
				model->SetScale(Vec3(-scale.x, scale.y, scale.z));
			}
		}
		if (parent)
			model->SetParent(parent, false);
		else
			content.rootmatrix = model->GetMatrix(true);

		if (node.mesh != -1)
		{
			const bool mirrored = model->GetMatrix(true).Determinant() < 0.0f;
			const auto& primitives = content.meshes.at(size_t(node.mesh));
			if ((flags & LOAD_DUMP_INFO) != 0 && !primitives.empty()) Print(indent + u"  " + WString(int64_t(primitives.size())) + NodeMessages::GLTFDumpMeshes);
			for (size_t p = 0; p < primitives.size(); ++p)
			{
				std::shared_ptr<Mesh> mesh = GLTFNodeMesh(content, node.mesh, int32_t(p), mirrored);
				if (content.usedset.insert(mesh.get()).second) content.used.push_back(mesh);
				// Bone indices name the skin's joints; once remapped they name nodes, as bones do.
				if (node.skin != -1 && content.remapped.insert(mesh.get()).second)
				{
					const std::vector<int32_t>& joints = content.skins.at(size_t(node.skin));
					for (Vertex& vertex : mesh->vertices) GLTFModelLoaderNodesRemap(vertex, joints);
				}
				model->AddMesh(mesh, 0);
			}
		}

		content.path.push_back(index);
		for (const int32_t child : node.children) LoadNode(indent + u"  ", content, child, model, flags);
		content.path.pop_back();
		model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		return model;
	}

	void GLTFModelLoader::RemoveEmptyModels(const std::shared_ptr<Model>& model)
	{
		// A copy: detaching changes the list.
		const std::vector<std::shared_ptr<Entity>> kids = model->kids;
		for (const std::shared_ptr<Entity>& kid : kids)
		{
			if (auto child = std::dynamic_pointer_cast<Model>(kid)) RemoveEmptyModels(child);
		}
		if (!model->kids.empty() || !model->GetParent()) return;
		if (model->lods.empty() || model->lods[0]->meshes.empty()) model->SetParent(nullptr, true);
	}

	bool GLTFModelLoader::Build(ModelBase& asset, int32_t flags, GLTFContent& content)
	{
		try
		{
			if (content.scenes.empty() || content.scenes.at(size_t(content.scene)).empty()) throw GLTFLoadFailure{NodeMessages::GLTFNoScene};
			const std::vector<int32_t>& roots = content.scenes[size_t(content.scene)];
			std::shared_ptr<Model> top;
			if (roots.size() == 1)
				top = LoadNode(WString(), content, roots[0], nullptr, flags);
			else
			{
				top = CreateModel(nullptr);
				top->isAssetNode = true;
				for (const int32_t root : roots) LoadNode(WString(), content, root, top, flags);
			}
			asset.model = top;
			if (!content.skins.empty() || content.animations > 0)
			{
				BuildSkeleton(content, top);
				RemoveEmptyModels(top);
			}
			// After the skeleton, which binds the root's own meshes to its bone: the placeholder
			// follows no bone.
			if (roots.size() == 1) GLTFModelLoaderNodesPlaceholder(*top);
			for (const std::shared_ptr<Mesh>& mesh : content.used) mesh->Finalize();
			if (!content.skins.empty()) top->Collapse();
		}
		catch (const GLTFLoadFailure& failure)
		{
			if (!failure.text.empty()) Print(failure.text);
			asset.model.reset();
		}
		catch (const std::exception& error)
		{
			Print(std::string(error.what()));
			asset.model.reset();
		}
		FlushWarnings(0);
		return asset.model != nullptr;
	}
}
