#!/usr/bin/env python3
"""Writes the legacy chunked model files the MDL reader tests read, beside this script.

A chunk is: int32 id, int32 child count, int32 data size, the data, then its children.
Nodes.mdl (version 1): a node "Top" whose matrix carries (0.2, 0.5, 1.0, 0.75) in its fourth
  column and the translation (1, 2, 3); under it nodes "A" and "B" (in that order), a surface
  with three vertices, two texture-coordinate arrays (the second must be ignored), three byte
  indices and bone indices and weights; a skeleton of bones 0 "Hip", 1 "Knee" and 5, the knee
  with 120 animation keys moving x from 0 to 1; an unknown chunk (id 9) and a bone under the
  surface, both skipped.
Walk.mdl (version 2): a node with one bone whose 120 keys are named "Walk".
Version3.mdl: a file of version 3 holding one node.
Indices8000.mdl, Indices8001.mdl: a surface with that many indices (all 0).
Run it again after changing it: python3 make_mdl.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data=b"", children=()):
    return struct.pack("<iii", kind, len(children), len(data)) + data + b"".join(children)


def matrix(rows):
    return struct.pack("<16f", *[v for row in rows for v in row])


IDENTITY = [(1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1)]


def translated(x, y, z, column=(0, 0, 0, 1)):
    return [(1, 0, 0, column[0]), (0, 1, 0, column[1]), (0, 0, 1, column[2]), (x, y, z, column[3])]


def props(**pairs):
    data = struct.pack("<i", len(pairs))
    for key, value in pairs.items():
        data += key.encode() + b"\0" + value.encode() + b"\0"
    return chunk(7, data)


def node(name, rows=IDENTITY, children=()):
    return chunk(2, matrix(rows), [props(name=name)] + list(children))


def array(kind, fmt, records):
    data = struct.pack("<iiii", len(records), kind, 0, 0)
    for record in records:
        data += struct.pack("<" + fmt, *record)
    return chunk(5, data)


def indices(values, kind=2):
    fmt = {2: "B", 3: "H", 7: "i"}[kind]
    return chunk(6, struct.pack("<iii", len(values), 0, kind) + struct.pack("<" + fmt * len(values), *values))


def bone(ident, name, rows=IDENTITY, children=()):
    return chunk(4, matrix(rows) + struct.pack("<i", ident), [props(name=name)] + list(children))


def keys(count, name=None):
    data = struct.pack("<i", count)
    for i in range(count):
        data += matrix(translated(i / (count - 1), 0, 0))
    if name is not None:
        data += name.encode() + b"\0"
    return chunk(8, data)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def root(version, children):
    return chunk(1, struct.pack("<i", version), children)


surface = chunk(10, b"", [
    array(1, "3f", [(0, 0, 0), (1, 0, 0), (0, 1, 0)]),
    array(2, "3f", [(0, 0, 1)] * 3),
    array(3, "2f", [(0, 0), (1, 0), (0, 1)]),
    array(3, "2f", [(9, 9)] * 3),
    array(7, "4B", [(1, 0, 0, 0)] * 3),
    array(8, "4B", [(255, 0, 0, 0)] * 3),
    indices([0, 1, 2]),
    chunk(4, matrix(IDENTITY) + struct.pack("<i", 3)),
])
skeleton = bone(0, "Hip", children=[
    bone(1, "Knee", translated(0, 1, 0), [keys(120)]),
    bone(5, "Toe", translated(0, 2, 0)),
])
write("Nodes.mdl", root(1, [
    node("Top", translated(1, 2, 3, (0.2, 0.5, 1.0, 0.75)), [
        node("A"), node("B"), surface, skeleton, chunk(9, b"\1\2\3", [node("Lost")]),
    ]),
]))
write("Walk.mdl", root(2, [node("Walker", children=[bone(0, "Hip", children=[keys(120, "Walk")])])]))
write("Version3.mdl", root(3, [node("Never")]))
for count in (8000, 8001):
    write("Indices%d.mdl" % count, root(1, [node("Big", children=[chunk(10, b"", [
        array(1, "3f", [(0, 0, 0), (1, 0, 0), (0, 1, 0)]), indices([0] * count)])])]))
