/*
 * Imitates sound playback with a map of live sounds by id and a text log of calls. play2d adds an
 * entry, stop erases it, and the other calls look it up and tolerate unknown ids. Both containers
 * are function-local statics, created on first use.
 */
#include "platform/engine/audio_engine.h"

#include <cstdio>

namespace vx {
namespace {
// Not reset by end, so ids keep counting up and an old id never comes to name a newer sound.
int g_nextId = 0;

std::string number(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
}  // namespace

std::map<int, AudioEngine::Sound>& AudioEngine::sounds() {
  static std::map<int, Sound> s;
  return s;
}

std::vector<std::string>& AudioEngine::log() {
  static std::vector<std::string> l;
  return l;
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume) {
  // Refused before an id is taken, so the next valid call gets the id it would have had anyway.
  if (filePath.empty()) {
    log().push_back("play2d (no file)");
    return INVALID_AUDIO_ID;
  }
  const int id = g_nextId++;
  Sound s;
  s.file = filePath;
  s.loop = loop;
  // Clamped to 0..1 before logging: a first call with "a.mp3", no loop and volume 1.5 logs "play2d
  // a.mp3 once 1 -> 0".
  s.volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  sounds()[id] = s;
  log().push_back("play2d " + filePath + (loop ? " loop " : " once ") + number(s.volume) + " -> " + std::to_string(id));
  return id;
}

void AudioEngine::stop(int audioID) {
  log().push_back("stop " + std::to_string(audioID));
  sounds().erase(audioID);
}

void AudioEngine::stopAll() {
  log().push_back("stopAll");
  sounds().clear();
}

void AudioEngine::pause(int audioID) {
  auto it = sounds().find(audioID);
  if (it != sounds().end()) it->second.state = AudioState::PAUSED;
  // Logged even when the id is unknown, as in stop and resume; setVolume logs only for a known id.
  log().push_back("pause " + std::to_string(audioID));
}

void AudioEngine::resume(int audioID) {
  auto it = sounds().find(audioID);
  if (it != sounds().end()) it->second.state = AudioState::PLAYING;
  log().push_back("resume " + std::to_string(audioID));
}

void AudioEngine::pauseAll() {
  for (auto& [id, s] : sounds()) s.state = AudioState::PAUSED;
  log().push_back("pauseAll");
}

void AudioEngine::resumeAll() {
  for (auto& [id, s] : sounds()) s.state = AudioState::PLAYING;
  log().push_back("resumeAll");
}

void AudioEngine::setVolume(int audioID, float volume) {
  auto it = sounds().find(audioID);
  if (it == sounds().end()) return;
  it->second.volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  log().push_back("setVolume " + std::to_string(audioID) + " " + number(it->second.volume));
}

float AudioEngine::getVolume(int audioID) {
  auto it = sounds().find(audioID);
  return it == sounds().end() ? 1.0f : it->second.volume;
}

bool AudioEngine::isLoop(int audioID) {
  auto it = sounds().find(audioID);
  return it != sounds().end() && it->second.loop;
}

AudioEngine::AudioState AudioEngine::getState(int audioID) {
  auto it = sounds().find(audioID);
  return it == sounds().end() ? AudioState::ERROR : it->second.state;
}

std::string AudioEngine::getFile(int audioID) {
  auto it = sounds().find(audioID);
  return it == sounds().end() ? "" : it->second.file;
}

size_t AudioEngine::playingCount() {
  size_t n = 0;
  // Counts entries by state, so paused sounds are left out though they are still in the map.
  for (const auto& [id, s] : sounds()) n += s.state == AudioState::PLAYING ? 1 : 0;
  return n;
}

const std::vector<std::string>& AudioEngine::history() { return log(); }

void AudioEngine::end() {
  sounds().clear();
  log().clear();
}

}  // namespace vx
