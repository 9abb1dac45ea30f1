// Release steps of the shutdown path. Each subsystem hooks the release of
// its objects into its stage when it starts up; the shutdown runs the stages
// in this fixed order.
#pragma once

#include <functional>

namespace fw {

enum class ShutdownStage {
    StatusConsole, SoundPlayback, PlayingVideos, Display, Network, Graphics, Draw, Brush, BGPic, VideoObjects,
    VectorGraphics, Sprite, System, Text, Anim, Layers, Dos, Memblock, Arexx, Event, SamplesAndMusic,
    // After the error report:
    FrameworkLists, PluginCleanup, VirtualMachine, PluginUnload, TempFiles, Fonts, Catalog, Platform,
};

void addShutdownStep(ShutdownStage stage, std::function<void()> step);
// Runs (and forgets) the steps of the stages from..to, in stage order.
void runShutdownStages(ShutdownStage from, ShutdownStage to);

}  // namespace fw
