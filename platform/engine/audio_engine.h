// Public: the audio engine's recording fake - it plays nothing and keeps,
// for every sound, its file, loop flag, volume and state, and a log of the
// calls in order, so that the game's sound logic can be tested.
//
// Ids count up from 0; INVALID_AUDIO_ID (-1) is never a sound. A sound that
// does not loop stays PLAYING until stopped (there is no clock here).
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vx {

class AudioEngine {
 public:
  static constexpr int INVALID_AUDIO_ID = -1;
  enum class AudioState { ERROR = -1, INITIALIZING, PLAYING, PAUSED };

  static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f);
  static void stop(int audioID);
  static void stopAll();
  static void pause(int audioID);
  static void resume(int audioID);
  static void pauseAll();
  static void resumeAll();
  static void setVolume(int audioID, float volume);
  // 1 for an unknown id.
  static float getVolume(int audioID);
  static bool isLoop(int audioID);
  // ERROR for an id that is not playing or paused.
  static AudioState getState(int audioID);
  static std::string getFile(int audioID);
  static size_t playingCount();

  // Each call as one line: "play2d music/login.mp3 loop 1", "stop 3", ...
  static const std::vector<std::string>& history();
  // Forgets every sound and the history (tests).
  static void end();

 private:
  struct Sound {
    std::string file;
    bool loop = false;
    float volume = 1.0f;
    AudioState state = AudioState::PLAYING;
  };
  static std::map<int, Sound>& sounds();
  static std::vector<std::string>& log();
};

}  // namespace vx
