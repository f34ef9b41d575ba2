#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace Orvex::Tests
{
	// Runs of ids (first id to length) ordered by first id. The id allocator's earlier store, kept
	// as the reference that its present one must agree with. A treap whose nodes also know the
	// longest run beneath them, so the lowest run of at least some length is found in logarithmic
	// time instead of by walking every run. Nodes live in one array and are reused, so a tree in
	// steady use allocates nothing.
	class RunTree
	{
		struct Node
		{
			int32_t first;
			int32_t length;
			// The longest run in this node's subtree.
			int32_t longest;
			uint32_t priority;
			int32_t left;
			int32_t right;
		};

		static constexpr int32_t NoNode = -1;

		std::vector<Node> nodes;
		int32_t root = NoNode;
		// Released nodes, chained through their left link.
		int32_t released = NoNode;
		int32_t count = 0;
		uint32_t seed = 0x9E3779B9u;
		std::vector<int32_t> path;
		// Without it the longest runs are not kept up as runs change, and FirstFit may not be used.
		bool tracklongest;

		int32_t Longest(int32_t node) const;
		// Recomputes the node's longest run from its own and its children's; true when it changed.
		bool Update(int32_t node);
		int32_t MakeNode(int32_t first, int32_t length);
		void Release(int32_t node);
		// Nodes with a first id below key go to left, the rest to right.
		void Split(int32_t node, int64_t key, int32_t& left, int32_t& right);
		// Every first id under left is below every first id under right.
		int32_t Merge(int32_t left, int32_t right);
		// Walks from the root towards first, keeping the nodes passed in path; answers the link
		// that holds the node starting at first, or the empty link where it would hang.
		int32_t* Descend(int32_t first);
		// Brings the longest runs of the nodes in path up to date, deepest first.
		void Refresh();

	public:
		explicit RunTree(bool tracklongest);

		bool Empty() const;
		std::size_t Size() const;

		// The length of the run that starts at first; 0 when none does.
		int32_t Find(int32_t first) const;
		// The run with the highest first id at or below id; false when there is none.
		bool Floor(int32_t id, int32_t& first, int32_t& length) const;
		// The run with the lowest first id among those at least count long; false when none is.
		// Only for a tree that tracks the longest runs.
		bool FirstFit(int32_t count, int32_t& first, int32_t& length) const;
		// No run may start at first yet; length is above 0.
		void Insert(int32_t first, int32_t length);
		// Removes the run that starts at first and answers its length; 0 when none does.
		int32_t Erase(int32_t first);
		// The run that starts at first becomes (newfirst, newlength) in place; no other run may
		// start between first and newfirst. Answers the old length; 0 (and nothing changes) when
		// no run starts at first.
		int32_t Replace(int32_t first, int32_t newfirst, int32_t newlength);

		std::map<int32_t, int32_t> ToMap() const;
	};
}
