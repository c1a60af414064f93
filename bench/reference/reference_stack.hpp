#pragma once
// The super stack before the voice speed-up rendering blocks (see reference_engine.cmake).
#include <memory>
#include <span>

#include "bench/stack_bench_run.hpp"

namespace reference_stack {

class Stack {
public:
    virtual ~Stack() = default;
    virtual void block(std::span<float> left, std::span<float> right) = 0;
};

std::unique_ptr<Stack> start(stack_bench::Setup setup);

}  // namespace reference_stack
