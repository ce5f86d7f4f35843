// The in-process tests share the program's one set of program-wide
// variables. Each test starts from the state the entry starts a run with, so
// no test sees what an earlier one left behind, whatever order they run in.
#include <gtest/gtest.h>

#include "front/state.h"

namespace {

class FreshProgramState : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { reset_state(); }
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramState);
    return RUN_ALL_TESTS();
}
