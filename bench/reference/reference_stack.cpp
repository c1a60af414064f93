// Compiled against the old engine's headers, whose namespace is renamed; the interface names no
// engine type, so both engines link into one program.
#include "bench/reference/reference_stack.hpp"

namespace reference_stack {
namespace {

class OldStack final : public Stack {
public:
    explicit OldStack(stack_bench::Setup setup) : run_(setup) {}
    void block(std::span<float> left, std::span<float> right) override { run_.render(left, right, tamberline::engine::super_stack_sample); }

private:
    tamberline::engine::bench::StackRun run_;
};

}  // namespace

std::unique_ptr<Stack> start(stack_bench::Setup setup) { return std::make_unique<OldStack>(setup); }

}  // namespace reference_stack
