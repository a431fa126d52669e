// WebSave: the save's journal in a browser, beside the SQLite file that the page keeps in IndexedDB.
// The store calls webSaveCommitted() after each commit and checkpoint; app/ calls webSaveReplay() once, right
// after opening the store. Elsewhere (the desktop, the headless game under node) both do nothing: the file
// is on a real disk there.
//
// A commit in the browser lands in the file in memory at once, but the copy of that file in IndexedDB can
// only be written in the background, so a reload or a killed tab could lose it. Each commit therefore also
// goes, before the frame ends, into a journal in the page's synchronous storage (web/shell.js): the keys it
// changed, or "cleared" and every key when the save was cleared. The page folds the file into IndexedDB soon
// after and drops what that fold holds from the journal; at the next start whatever is still in the journal
// is replayed over the file, in one transaction. Replaying a key's latest value over any older copy of the
// file gives the newest save, so a journal replayed twice does no harm.
#pragma once

class Store;

void webSaveCommitted(const Store& store, bool checkpoint);
void webSaveReplay(Store& store);
