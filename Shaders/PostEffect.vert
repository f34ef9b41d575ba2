#version 460

// The vertex stage of every full-screen pass: the render thread's full-screen triangle, whose
// positions are already in clip space; uv runs from 0 to 1 across the target.
layout(location = 0) in vec4 position;

layout(location = 0) out vec2 uv;

void main()
{
	uv = position.xy * 0.5 + 0.5;
	gl_Position = vec4(position.xy, 0.0, 1.0);
}
