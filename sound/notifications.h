// Sound notifications (sample end, sample loop, music end): posted by the
// audio thread into a fixed ring without locks or allocation, taken by the
// script thread under one lock. The event dispatcher drains them with
// takeSoundNotifications and turns them into OnSampleEnd, OnSampleLoop and
// OnMusicEnd callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

enum NotificationKind : int32_t { NOTE_SAMPLE_END = 5, NOTE_SAMPLE_LOOP = 6, NOTE_MUSIC_END = 7 };

struct SoundNotification {
    int32_t kind = 0;
    int32_t id = 0;          // the object's script identifier, or 0
    void* handle = nullptr;  // its automatic handle, or nullptr
    int64_t time = 0;        // ms since the start of playback
    int64_t starts = 0;      // passes started
};

// Which kinds are wanted (the dispatcher sets these when handlers exist);
// unwanted kinds are never posted.
void setNotificationsWanted(bool sampleEnd, bool sampleLoop, bool musicEnd);
bool notificationWanted(int32_t kind);

// Audio thread only. False (and counted) when the ring is full.
bool postNotification(const SoundNotification& n);

// Script thread: appends every pending notification in order; returns how many.
size_t takeSoundNotifications(std::vector<SoundNotification>& out);
// Notifications lost because the ring was full.
uint64_t droppedNotifications();
void clearNotifications();

// A thread that calls `wake` (the input source's wake-up of a sleeping
// WaitEvent) soon after notifications were posted: the audio thread itself
// only sets a flag. Starting again while running does nothing.
void startNotificationWaker(void (*wake)());
// Audio thread: has the waker wake the script thread (custom music wants data).
void wakeScriptThread();
void stopNotificationWaker();

}  // namespace audio
