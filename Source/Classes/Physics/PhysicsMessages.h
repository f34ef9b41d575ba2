/*
 * Holds the message texts as UTF-16 constants; being inline, each is a single object shared by all
 * sources that include it, not a copy per source.
 */
#pragma once

// Texts the colliders and the physics side raise, each kept once here.

namespace Orvex::PhysicsMessages
{
	// Each text is an array, so its type carries the length with the closing null counted in.
	inline constexpr char16_t SubshapeCountMismatch[] = u"Number of subshapes and matrices must match";
	inline constexpr char16_t AssertFailed[] = u"Assert failed.";
	// Navigation meshes and tiles.
	inline constexpr char16_t InvalidCreationParameters[] = u"Error: Invalid creation parameters";
	inline constexpr char16_t NavMeshAllocFailed[] = u"Could not allocate navmesh.";
	inline constexpr char16_t NavMeshInitFailed[] = u"Could not init navmesh.";
	inline constexpr char16_t NavQueryInitFailed[] = u"Could not init Detour navmesh query";
	inline constexpr char16_t OutOfMemory[] = u"Error: Out of memory.";
	inline constexpr char16_t InvalidParameter[] = u"Error: Invalid parameter.";
	inline constexpr char16_t HeightfieldFailed[] = u"Error: Failed to create heightfield.";
	// Names the Detour call that failed, unlike the plainer texts around it.
	inline constexpr char16_t AddTileFailed[] = u"dtNavMesh::addTile failed";
	// A progress text, not an error.
	inline constexpr char16_t LoadingCollider[] = u"Loading collider";
	inline constexpr char16_t FailedToReadFile[] = u"Error: Failed to read file";
	inline constexpr char16_t FailedToLoadCollider[] = u"Error: Failed to load collider";
	inline constexpr char16_t UnsupportedShapeVersion[] = u"Error: Unsupported shape file version.";
}
