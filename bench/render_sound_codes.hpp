#pragma once
// Codes of the engine render benchmarks' sounds. Outside the engine's namespace: the engine
// before the voice speed-up, built into a namespace of its own, plays them too.

namespace render_sound {
enum Code : int {
    init_patch_one_note,
    default_sound_held,
    all_slots,
    all_slots_held,
    thirty_two_all_slots_held,
    one_saw_held,
    three_stacks_held,
    every_effect_and_cloud,
    every_effect_release_tails,  // every effect, a new chord of sixteen stealing the last every 32 blocks
    fm_alone,
    init_patch_lfo_held,  // the init patch as the parameters describe it: LFO 1 to the cutoff at 800
    fm_alone_lfo,         // the FM block alone with the init patch's LFO moving
    fm_alone_held,        // the FM block alone in its sustain, every operator envelope holding
    default_sound_unheard_lfos,  // the default sound, its LFOs moving only what is off
};
}  // namespace render_sound
