// "New level from this one": the level being played copied under a new name. Its own files (the level
// asset, its requirement list, its town template and the area templates the town names, each a file whose
// name starts with the level's) are copied with their references to each other pointed at the copies; the
// main scene's level list and requirement list gain the new level last; the whole data is checked with all
// of it before anything is written; then the new level is loaded.
//
//   std::vector<std::string> errors;
//   newLevelFromCurrent(session, "harbour", errors);   // levels/harbour.json, templates/levels/harbour.json, ...
#pragma once
#include <map>
#include <string>
#include <vector>

class GameSession;

// A name a level's files can take: letters, digits, '_' and '-', starting with a letter or digit, at most 48.
bool plainLevelName(const std::string& name);

struct LevelCopy {
    std::map<std::string, std::string> texts;  // every file written, under the data folder, with its text
    std::string levelAsset;                    // "levels/harbour.json"
    int listIndex = -1;                        // its place in the level list
};

// The copy as it would be written, checked whole; false with a line each in `errors`, nothing written.
// `unsaved`: the editor's changes not yet saved (file and text), copied in place of the files, so the new
// level is this one as it stands in the editor while this one's files stay as they were saved. Changes to
// a file the level does not own (a prop's template, the main scene) are refused: they would be lost.
bool planLevelCopy(GameSession& session, const std::string& name, LevelCopy& copy, std::vector<std::string>& errors,
                   const std::map<std::string, std::string>& unsaved = {});
// Plans, writes, lists and loads the copy (the save's level index is set to it); false with the reasons,
// nothing written, when refused.
bool newLevelFromCurrent(GameSession& session, const std::string& name, std::vector<std::string>& errors,
                         const std::map<std::string, std::string>& unsaved = {});
