#version 450

// A second fragment stage for the same vertex stage: replaces PushColor.frag in a shader.
layout(location = 0) out vec4 fragcolor;

void main()
{
	fragcolor = vec4(1.0, 0.0, 1.0, 1.0);
}
