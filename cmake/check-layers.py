#!/usr/bin/env python3
"""Includes run down: a file may include its own layer and the layers below it, never one above.

The layers, lowest first (a folder's subfolders belong to it):
  base -> platform -> codecs -> storage -> audio -> operations
       -> gui/skin -> gui/views -> gui/dialogs -> gui/player
  cli sits on operations beside the gui wing: neither includes the other.
  resources (the build's own tools) may use anything but nothing includes them.
  The core (every layer below gui, and cli) includes no Qt header.

Usage: check-layers.py SRC_DIR. Prints every include that runs up, naming file and line, and
exits 1 when there is one.
"""
import os
import re
import sys

ORDER = ['base', 'platform', 'codecs', 'storage', 'audio', 'operations',
         'gui/skin', 'gui/views', 'gui/dialogs', 'gui/player']
RANK = {name: i for i, name in enumerate(ORDER)}
RANK['cli'] = RANK['operations'] + 0.5      # beside the gui wing, above the core
RANK['resources'] = len(ORDER)               # build tools: the very top
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Q[A-Za-z]+|Qt[A-Za-z]+/[^>]+)>')
CORE = {'base', 'platform', 'codecs', 'storage', 'audio', 'operations', 'cli'}


def layer_of(path):
    """The layer a path below src/ lies in, or None for a path outside every layer."""
    for name in sorted(RANK, key=len, reverse=True):
        if path == name or path.startswith(name + '/'):
            return name
    return None


def allowed(src, dst):
    if src == dst:
        return True
    if {src, dst} & {'cli'} and (src.startswith('gui') or dst.startswith('gui')):
        return False
    if dst == 'resources':
        return False
    return RANK[dst] < RANK[src]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else 'src'
    faults = []
    for dirpath, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            src = layer_of(rel)
            if src is None:
                faults.append(f'{rel}: lies in no layer (add its folder to the layer order)')
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    if src in CORE and QT_INCLUDE.match(line):
                        faults.append(f'{rel}:{number}: {src} includes Qt ({line.strip()}); '
                                      f'only the gui wing uses Qt')
                        continue
                    m = INCLUDE.match(line)
                    if not m or '/' not in m.group(1):
                        continue
                    dst = layer_of(m.group(1))
                    if dst is not None and not allowed(src, dst):
                        faults.append(f'{rel}:{number}: {src} includes {m.group(1)} ({dst} is '
                                      f'not below {src}; includes run down)')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} include(s) against the layer order', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
