# Decodes frames with gr-satellites' telemetry parsers and prints every leaf value, one JSON
# object per frame: {"name": value}. Reads lines "<parser> <hex>" from stdin; parser is
# funcube, quetzal1 or mirsat1. Integers beyond 2^53 and byte strings are given as hex text
# ("0x..."), so that a reader of doubles does not round them.
import json
import sys

import types

from construct import Container, ListContainer

# The parsers are plain Python over construct; the package's own __init__ loads the GNU Radio
# blocks, which a test has no need of (and which fail without a GNU Radio runtime). Import
# the parsers through an empty package object of the same name instead.
_root = '/usr/lib/python3/dist-packages/satellites'
for _name, _path in (('satellites', _root), ('satellites.telemetry', _root + '/telemetry')):
    _package = types.ModuleType(_name)
    _package.__path__ = [_path]
    sys.modules[_name] = _package

import satellites.telemetry.funcube as funcube
import satellites.telemetry.mirsat1 as mirsat1
import satellites.telemetry.quetzal1 as quetzal1

PARSERS = {
    'funcube': funcube.Frame.parse,
    'quetzal1': quetzal1.quetzal1.parse,
    'mirsat1': mirsat1.mirsat1.parse,
}


def leaves(prefix, obj, out):
    if isinstance(obj, Container):
        for key, value in obj.items():
            if key.startswith('_') or key == 'ax25_header':
                continue
            leaves(f'{prefix}.{key}' if prefix else key, value, out)
    elif isinstance(obj, ListContainer) or isinstance(obj, list):
        for i, value in enumerate(obj):
            leaves(f'{prefix}[{i}]', value, out)
    elif isinstance(obj, (bytes, bytearray)):
        out[prefix] = {'bytes': obj.hex()}
    elif isinstance(obj, bool):
        out[prefix] = {'int': int(obj)}
    elif isinstance(obj, str) and hasattr(obj, 'intvalue'):  # an enum's text
        out[prefix] = {'int': obj.intvalue, 'text': str(obj)}
    elif isinstance(obj, int):
        out[prefix] = {'int': obj} if abs(obj) < 2**53 else {'hex': format(obj, 'x')}
    elif isinstance(obj, float):
        out[prefix] = {'float': repr(obj)}
    elif obj is None:
        pass
    else:
        out[prefix] = {'other': str(obj)}


for line in sys.stdin:
    parser, hexdata = line.split()
    values = {}
    try:
        leaves('', PARSERS[parser](bytes.fromhex(hexdata)), values)
    except Exception as e:  # a frame the parser refuses
        values = {'__error__': {'other': str(e)}}
    print(json.dumps(values), flush=True)
