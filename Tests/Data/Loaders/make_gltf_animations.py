#!/usr/bin/env python3
"""Writes the small glTF files the skin and animation tests read, beside this script.

AnimationKeys.gltf: a root node with one child, "Mover", driven by four animations:
  0 "Slide":  translation keys at times 0, 1, 2 with x = 1, 2, 3; one rotation key
              (0.7071, 0, 0, 0.7071); a scale channel (2, 3, 4).
  1 "Shorts": rotation keys stored as normalised signed shorts (-32767, 0, 0, 0) and
              (0, 0, 0, 32767) at times 0 and 1; a "weights" channel.
  2 "Cubic":  a CUBICSPLINE translation sampler: three values per time.
  3 "NoTime": times stored as unsigned shorts, which give no readable time.
FarJoint.gltf: a triangle skinned half to node 1 and half to node 300 (301 nodes), without
  inverse bind matrices.

Run it again after changing it: python3 make_gltf_animations.py
"""
import base64
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Buffer:
    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def add(self, fmt, values, component, kind, count):
        while len(self.data) % 4:
            self.data.append(0)
        start = len(self.data)
        self.data += struct.pack("<" + fmt * len(values), *values)
        self.views.append({"buffer": 0, "byteOffset": start, "byteLength": len(self.data) - start})
        self.accessors.append({"bufferView": len(self.views) - 1, "componentType": component, "count": count, "type": kind})
        return len(self.accessors) - 1

    def floats(self, values, kind, per):
        return self.add("f", values, 5126, kind, len(values) // per)

    def document(self):
        uri = "data:application/octet-stream;base64," + base64.b64encode(bytes(self.data)).decode()
        return {"asset": {"version": "2.0", "generator": "make_gltf_animations.py"},
                "buffers": [{"byteLength": len(self.data), "uri": uri}],
                "bufferViews": self.views, "accessors": self.accessors}


def write(name, document):
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        json.dump(document, f, indent=1, sort_keys=True)
        f.write("\n")


def animation_keys():
    b = Buffer()
    times3 = b.floats([0, 1, 2], "SCALAR", 1)
    slide = b.floats([1, 0, 0, 2, 0, 0, 3, 0, 0], "VEC3", 3)
    time1 = b.floats([0], "SCALAR", 1)
    turn = b.floats([0.7071, 0, 0, 0.7071], "VEC4", 4)
    grow = b.floats([2, 2, 2, 3, 3, 3, 4, 4, 4], "VEC3", 3)
    times2 = b.floats([0, 1], "SCALAR", 1)
    shorts = b.add("h", [-32767, 0, 0, 0, 0, 0, 0, 32767], 5122, "VEC4", 2)
    b.accessors[shorts]["normalized"] = True
    weights = b.floats([0, 0.5, 1], "SCALAR", 1)
    cubic = b.floats([0] * 27, "VEC3", 3)
    shorttimes = b.add("H", [0, 1], 5123, "SCALAR", 2)
    two = b.floats([5, 0, 0, 6, 0, 0], "VEC3", 3)

    def channel(sampler, path):
        return {"sampler": sampler, "target": {"node": 1, "path": path}}

    doc = b.document()
    doc.update({
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Root", "children": [1]}, {"name": "Mover", "translation": [0, 0.5, 0]}],
        "animations": [
            {"name": "Slide",
             "samplers": [{"input": times3, "output": slide}, {"input": time1, "output": turn},
                          {"input": times3, "output": grow}],
             "channels": [channel(0, "translation"), channel(1, "rotation"), channel(2, "scale")]},
            {"name": "Shorts",
             "samplers": [{"input": times2, "output": shorts}, {"input": times3, "output": weights}],
             "channels": [channel(0, "rotation"), channel(1, "weights")]},
            {"name": "Cubic",
             "samplers": [{"input": times3, "output": cubic, "interpolation": "CUBICSPLINE"}],
             "channels": [channel(0, "translation")]},
            {"name": "NoTime",
             "samplers": [{"input": shorttimes, "output": two}],
             "channels": [channel(0, "translation")]},
        ],
    })
    write("AnimationKeys.gltf", doc)


def far_joint():
    b = Buffer()
    positions = b.floats([0, 0, 0, 1, 0, 0, 0, 1, 0], "VEC3", 3)
    joints = b.add("B", [0, 1, 0, 0] * 3, 5121, "VEC4", 3)
    weights = b.floats([0.5, 0.5, 0, 0] * 3, "VEC4", 4)
    doc = b.document()
    nodes = [{"name": "Skinned", "mesh": 0, "skin": 0}, {"name": "Near", "translation": [0, 1, 0], "children": [300]}]
    nodes += [{} for _ in range(2, 300)]
    nodes.append({"name": "Far"})
    doc.update({
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": nodes,
        "meshes": [{"primitives": [{"attributes": {"POSITION": positions, "JOINTS_0": joints, "WEIGHTS_0": weights}}]}],
        "skins": [{"joints": [1, 300]}],
    })
    write("FarJoint.gltf", doc)


animation_keys()
far_joint()
