"""What the scripts in tools/ share: where the source tree is, and which built game to run.

    from twofold_tools import ROOT, find_game

(tools/ is on the path of any script run from it.)"""
import glob
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def find_game(tool):
    """The newest build/*/twofold; `tool` names the script in the message when there is none."""
    found = [p for p in glob.glob(os.path.join(ROOT, "build", "*", "twofold")) if os.access(p, os.X_OK)]
    if not found:
        sys.exit(f"{tool}: no build/*/twofold; build the game or pass --game")
    return max(found, key=os.path.getmtime)
