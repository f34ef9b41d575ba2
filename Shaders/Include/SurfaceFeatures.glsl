// What the pipeline's surfaces may need beyond their colour, RenderPipelineSettings' SURFACE_
// bits: base-colour or emission textures, emission, the clip test, (the lit families) normal
// and metallic-roughness or specular maps and the lights and probes of a camera whose light grid
// lists any, and (Unlit) vertex colours that differ across a mesh. Each left out takes with it
// what it reads, down to the values the vertex stage would hand on for it, which the driver then
// neither stores per vertex nor sets up per triangle; one colour for a whole mesh comes flat.
layout(constant_id = 1) const int SCENE_SURFACE = 63;
const int SURFACE_TEXTURED = 1;
const int SURFACE_EMISSIVE = 2;
const int SURFACE_CLIPPED = 4;
const int SURFACE_MAPPED = 8;
const int SURFACE_VERTEXCOLORS = 16;
const int SURFACE_LIGHTS = 32;
