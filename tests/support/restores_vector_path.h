#ifndef RESTORES_VECTOR_PATH_H
#define RESTORES_VECTOR_PATH_H

// A fixture for the tests that choose vector paths: puts back the path the process
// started with.

#include <gtest/gtest.h>

#include <string>

#include <merge_sort/vector_path.h>

class RestoresVectorPath : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(msort::set_vector_path(initial_)); }

private:
    std::string initial_ = msort::vector_path();
};

#endif
