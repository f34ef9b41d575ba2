/*
 * Stores runs, each a first number and a length, in a search tree ordered by first and kept
 * shallow by pseudo-random priorities. Nodes live in one array and link to each other by index,
 * and released nodes form a chain that later insertions take from. Each node also caches the
 * longest run beneath it, which FirstFit uses to choose its way. Changes record the ancestors they
 * pass in path, and Refresh then corrects the cached values from the bottom up. FirstFit therefore
 * needs a tree built with tracklongest set.
 */
#include "RunTree.h"

#include <algorithm>

namespace Orvex::Tests
{
	int32_t RunTree::Longest(int32_t node) const
	{
		return node == NoNode ? 0 : nodes[node].longest;
	}

	// Takes the maximum of the node's own length and its children's cached values, so the children
	// must be correct first. The result tells Refresh whether the parents can be affected.
	bool RunTree::Update(int32_t node)
	{
		Node& n = nodes[node];
		int32_t longest = n.length;
		if (n.left != NoNode && nodes[n.left].longest > longest) longest = nodes[n.left].longest;
		if (n.right != NoNode && nodes[n.right].longest > longest) longest = nodes[n.right].longest;
		const bool changed = longest != n.longest;
		n.longest = longest;
		return changed;
	}

	int32_t RunTree::MakeNode(int32_t first, int32_t length)
	{
		// xorshift: priorities only need to look random to keep the tree shallow.
		seed ^= seed << 13;
		seed ^= seed >> 17;
		seed ^= seed << 5;
		const Node made{first, length, length, seed, NoNode, NoNode};
		if (released != NoNode)
		{
			const int32_t node = released;
			// Released nodes are chained through left, so taking one moves the head to the next.
			released = nodes[node].left;
			nodes[node] = made;
			return node;
		}
		nodes.push_back(made);
		return static_cast<int32_t>(nodes.size() - 1);
	}

	void RunTree::Release(int32_t node)
	{
		nodes[node].left = released;
		released = node;
	}

	// Runs with first below key go to left and the others to right: 10, 20 and 30 split at 20 give
	// {10} and {20, 30}.
	void RunTree::Split(int32_t node, int64_t key, int32_t& left, int32_t& right)
	{
		if (node == NoNode)
		{
			left = right = NoNode;
			return;
		}
		if (nodes[node].first < key)
		{
			int32_t rest;
			Split(nodes[node].right, key, rest, right);
			nodes[node].right = rest;
			left = node;
		}
		else
		{
			int32_t rest;
			Split(nodes[node].left, key, left, rest);
			nodes[node].left = rest;
			right = node;
		}
		// The recursion has finished the subtree by now, so the cached value is built from its
		// final links.
		Update(node);
	}

	// Every run in left must start before every run in right, since nothing here compares them.
	// The root with the higher priority stays on top, and a tie goes to the right one.
	int32_t RunTree::Merge(int32_t left, int32_t right)
	{
		if (left == NoNode) return right;
		if (right == NoNode) return left;
		if (nodes[left].priority > nodes[right].priority)
		{
			nodes[left].right = Merge(nodes[left].right, right);
			Update(left);
			return left;
		}
		nodes[right].left = Merge(left, nodes[right].left);
		Update(right);
		return right;
	}

	// Returns the link that leads to the node, or the empty link where the search ended, so a
	// caller can replace what hangs there. The path holds the ancestors but not the node itself.
	int32_t* RunTree::Descend(int32_t first)
	{
		path.clear();
		int32_t* link = &root;
		while (*link != NoNode)
		{
			Node& n = nodes[*link];
			if (n.first == first) break;
			path.push_back(*link);
			link = first < n.first ? &n.left : &n.right;
		}
		return link;
	}

	void RunTree::Refresh()
	{
		// Above a node whose longest run stayed, nothing beneath has changed for its ancestors.
		if (!tracklongest) return;
		for (auto node = path.rbegin(); node != path.rend(); ++node)
			if (!Update(*node)) return;
	}

	RunTree::RunTree(bool tracklongest) : tracklongest(tracklongest) {}

	bool RunTree::Empty() const
	{
		return count == 0;
	}

	std::size_t RunTree::Size() const
	{
		return static_cast<std::size_t>(count);
	}

	// Matches the start of a run, not numbers inside it. Since 0 means not found, a stored run of
	// length 0 would look absent.
	int32_t RunTree::Find(int32_t first) const
	{
		int32_t node = root;
		while (node != NoNode)
		{
			const Node& n = nodes[node];
			if (n.first == first) return n.length;
			node = first < n.first ? n.left : n.right;
		}
		return 0;
	}

	// Finds the last run starting at or before id: with runs at 10 and 20, id 15 gives 10. The run
	// may end before id, so the caller has to check the length. Without a match the outputs stay
	// untouched.
	bool RunTree::Floor(int32_t id, int32_t& first, int32_t& length) const
	{
		bool found = false;
		int32_t node = root;
		while (node != NoNode)
		{
			const Node& n = nodes[node];
			if (n.first <= id)
			{
				first = n.first;
				length = n.length;
				found = true;
				// Something to the right may start closer to id, and would then overwrite this
				// result.
				node = n.right;
			}
			else
			{
				node = n.left;
			}
		}
		return found;
	}

	// Finds the lowest-starting run of at least wanted. With lengths 2, 5 and 8 at 10, 20 and 30,
	// a request for 4 gives the run at 20. wanted must be at least 1, because an empty subtree
	// reports 0.
	bool RunTree::FirstFit(int32_t wanted, int32_t& first, int32_t& length) const
	{
		int32_t node = root;
		if (Longest(node) < wanted) return false;
		// Every step goes to the lowest part of the tree that still holds a long enough run.
		for (;;)
		{
			const Node& n = nodes[node];
			if (Longest(n.left) >= wanted)
			{
				node = n.left;
			}
			else if (n.length >= wanted)
			{
				first = n.first;
				length = n.length;
				return true;
			}
			else
			{
				// Neither the left side nor this node is long enough, so the cached value promises
				// a fit on the right.
				node = n.right;
			}
		}
	}

	// Goes down past nodes of equal or higher priority, then splits what lies below into the new
	// node's children. An existing run with the same first is not looked for, so the caller must
	// not add one twice.
	void RunTree::Insert(int32_t first, int32_t length)
	{
		// Made first: links into the array stay valid only while it does not grow.
		const int32_t made = MakeNode(first, length);
		const uint32_t priority = nodes[made].priority;
		path.clear();
		int32_t* link = &root;
		while (*link != NoNode && nodes[*link].priority >= priority)
		{
			Node& n = nodes[*link];
			path.push_back(*link);
			link = first < n.first ? &n.left : &n.right;
		}
		int32_t left;
		int32_t right;
		Split(*link, first, left, right);
		nodes[made].left = left;
		nodes[made].right = right;
		// The path holds just the ancestors, so the new node needs its own update before Refresh
		// reads it.
		Update(made);
		*link = made;
		Refresh();
		++count;
	}

	int32_t RunTree::Erase(int32_t first)
	{
		int32_t* link = Descend(first);
		if (*link == NoNode) return 0;
		const int32_t node = *link;
		const int32_t length = nodes[node].length;
		*link = Merge(nodes[node].left, nodes[node].right);
		// Must follow the merge, because releasing overwrites the node's left link.
		Release(node);
		Refresh();
		--count;
		return length;
	}

	// Changes the run in place without moving its node, so newfirst must stay between the
	// neighbouring runs: with 10, 20 and 30, the middle one may move to 11 up to 29. Returns the
	// old length, or 0 when nothing starts at first.
	int32_t RunTree::Replace(int32_t first, int32_t newfirst, int32_t newlength)
	{
		const int32_t node = *Descend(first);
		if (node == NoNode) return 0;
		Node& n = nodes[node];
		const int32_t length = n.length;
		n.first = newfirst;
		n.length = newlength;
		Update(node);
		Refresh();
		return length;
	}

	std::map<int32_t, int32_t> RunTree::ToMap() const
	{
		std::map<int32_t, int32_t> runs;
		// In order without recursion: the tree may be deep enough on bad luck to matter.
		std::vector<int32_t> path;
		int32_t node = root;
		while (node != NoNode || !path.empty())
		{
			while (node != NoNode)
			{
				path.push_back(node);
				node = nodes[node].left;
			}
			node = path.back();
			path.pop_back();
			// Runs arrive in rising order, so the end is the right hint and each insertion avoids
			// a search.
			runs.emplace_hint(runs.end(), nodes[node].first, nodes[node].length);
			node = nodes[node].right;
		}
		return runs;
	}
}
