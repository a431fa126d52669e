#pragma once
class Query;
// What only the assembled game knows: the live camera and render settings for queries, and the pause
// the window asks for when the game goes to the background.
void installGameQueryHooks(Query& q);
void pauseFromOutside();
