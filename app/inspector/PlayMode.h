// The editor's "Play" toggle: the level's town played from the editor at once, as it stands in the editor
// (unsaved changes and all, nothing written), and back to editing where the designer was. While playing, the game keeps its save in memory, a copy of the real one, so nothing
// the play does (coins, a won level, a tutorial step) reaches the save; stopping puts the real save back,
// builds the scene again from the data and, once the level's town is placed and its loading panel gone,
// gives back the selection, the cameras and the pause. The undo history is the editor's own and is not touched.
//
//   PlayMode play(session);
//   play.start(edits, error);   // the level from its start, unpaused
//   ... frames ...
//   play.stop(edits, error);    // editing again; call afterFrame() every frame
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GameSession;
class EditCommands;
class Store;

class PlayMode {
public:
    explicit PlayMode(GameSession& session);
    ~PlayMode();
    bool playing() const { return playing_; }
    // The level with the editor's unsaved changes (`unsaved`: each changed file's text; by default the
    // commands' own), which the data library reads in place of the files from here on. Refused, with the
    // first fault, when the level as edited would not load.
    bool start(EditCommands& edits, std::string& error);
    bool start(EditCommands& edits, const std::map<std::string, std::string>& unsaved, std::string& error);
    bool stop(EditCommands& edits, std::string& error);
    // After each frame: once the rebuilt level is placed, the selection and the cameras come back.
    void afterFrame(EditCommands& edits);
    // Stopping has not yet given everything back (the level is placed at the scene's first frames).
    bool resuming() const { return resuming_; }
    // A scene just built again for editing (a new level, a saved file read back): it runs until its level
    // is placed and its loading panel gone, then the pause is `paused` again and the objects at
    // `selection` (paths) are selected again.
    void settle(bool paused, std::vector<std::string> selection = {});

private:
    GameSession& session_;
    bool playing_ = false, resuming_ = false, wasPaused_ = false;
    static constexpr int kMostResumeFrames = 300;
    int resumeFrames_ = 0;
    std::unique_ptr<Store> playStore_;
    std::vector<std::string> selection_;
    struct CameraPlace {
        std::string path;
        glm::vec3 position;
        glm::quat rotation;
    };
    std::vector<CameraPlace> cameras_;
};
