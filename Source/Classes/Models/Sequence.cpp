/*
 * Holds one bone's keys and times them: a positive length counts as it is, otherwise 90 keys last
 * 1.5 seconds.
 */
#include "Sequence.h"

namespace Orvex
{
	Sequence::Sequence()
	{
		classname = "Sequence";
	}

	Sequence::Sequence(float speed, std::vector<KeyFrame> keyframes) : keyframes(std::move(keyframes)), speed(speed)
	{
		classname = "Sequence";
	}

	Sequence::~Sequence() = default;

	double Sequence::GetTimedLength() const
	{
		if (length > 0.0f) return double(length);
		return double(keyframes.size()) / 60.0;
	}
}
