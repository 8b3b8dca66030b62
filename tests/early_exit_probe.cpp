// A test program that ends in the middle of a test with status 0, as a
// stray exit() in the code under test would end it. Its test passes only on
// the message with which cmake/RazeziTestRun.cmake fails such a program.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(TestProgramThatExitsEarlyFails, ExitWithStatusZeroInTheMiddleOfATest) { std::exit(0); }
