#version 450

// The position of the engine's 44-byte vertex; the other attributes go unread.
layout(location = 0) in vec4 position;

void main()
{
	gl_Position = vec4(position.xyz, 1.0);
	// Point lists need a size.
	gl_PointSize = 1.0;
}
