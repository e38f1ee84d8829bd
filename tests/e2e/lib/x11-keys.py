#!/usr/bin/env python3
"""Presses keys on the X display named by DISPLAY through the XTEST extension, as a person's
keyboard would send them to the window under the pointer. Each argument is a key name (Tab,
Return, ...) or text to type after "text:", one character at a time (letters, digits, '-', '.').
Usage: x11-keys.py text:parola Return Tab Tab Return"""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

NAMES = {"-": "minus", ".": "period"}

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")


def press(name):
    keysym = x11.XStringToKeysym(name.encode())
    code = x11.XKeysymToKeycode(display, keysym) if keysym else 0
    if not code:
        sys.exit("no key for " + name)
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 10)


for argument in sys.argv[1:]:
    if argument.startswith("text:"):
        for character in argument[len("text:"):]:
            if not (character.isascii() and (character.isalnum() and not character.isupper() or character in NAMES)):
                sys.exit("cannot type " + character)
            press(NAMES.get(character, character))
    else:
        press(argument)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
