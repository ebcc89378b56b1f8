#!/usr/bin/python3
"""Writes every picture and the pixel font of KOLVO's interface.

    /usr/bin/python3 tools/artwork/generate.py [output dir] [name ...]

The output dir defaults to src/resources/; names (file names without extension) limit the
run to those files. The output is deterministic: running it again gives the same bytes,
which tools/artwork/check.sh verifies.
"""

import os
import sys
from concurrent.futures import ProcessPoolExecutor

sys.dont_write_bytecode = True   # keep the source tree clean of __pycache__
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import controls as C          # noqa: E402
import emblems                # noqa: E402
import face                   # noqa: E402
import fontfile               # noqa: E402
import geometry as G          # noqa: E402
import knobs as K             # noqa: E402
import pngfile                # noqa: E402
from canvas import strip      # noqa: E402

VCO_SEGMENT = (84, 57, (9, 5, 61, 47))
EG_SEGMENT = (72, 66, (5, 6, 62, 54))


def _faces():
    background = face.draw_face()
    return {
        "face_background": background,
        "overlay_vco2": face.overlay(face.draw_face(vco=2), background, G.VCO_OVERLAY),
        "overlay_vco3": face.overlay(face.draw_face(vco=3), background, G.VCO_OVERLAY),
        "overlay_vcf2": face.overlay(face.draw_face(vcf=2), background, G.VCF_OVERLAY,
                                     clear_left=G.VCF_OVERLAY_CLEAR_X),
    }


def _segments(kind):
    w, h, body = VCO_SEGMENT if kind == "vco" else EG_SEGMENT
    return {"secsw_%s_%d" % (kind, k): C.segment_strip(w, h, str(k), body) for k in (1, 2, 3)}


# Every picture: file name (without .png) -> how it is made. Groups that share work return
# several pictures at once.
PICTURES = {
    "faces": _faces,
    "logo": lambda: {"logo": emblems.logo()},
    "matrix_header": lambda: {"matrix_header": emblems.matrix_header()},
    "arp_step_cell": lambda: {"arp_step_cell": strip([C.step_cell(False), C.step_cell(True)])},
    "btn_ab": lambda: {"btn_ab": strip([C.ab_toggle(False), C.ab_toggle(True)])},
    "btn_abcopy": lambda: {"btn_abcopy": strip([C.side_copy("A>B", False), C.side_copy("A>B", True),
                                                C.side_copy("B>A", False), C.side_copy("B>A", True)])},
    "btn_tof1": lambda: {"btn_tof1": strip([C.key_with_lamp(88, 48, "F1", on) for on in (False, True)])},
    "btn_tof2": lambda: {"btn_tof2": strip([C.key_with_lamp(88, 48, "F2", on) for on in (False, True)])},
    "btn_round": lambda: {"btn_round": strip([C.round_switch(54, on) for on in (False, True)])},
    "btn_lfo2mono": lambda: {"btn_lfo2mono": strip([C.key_with_lamp(96, 48, "MONO", on) for on in (False, True)])},
    "btn_arpon": lambda: {"btn_arpon": strip([C.round_switch(57, on) for on in (False, True)])},
    "btn_unison": lambda: {"btn_unison": strip([C.key_with_lamp(102, 50, "UNISON", on) for on in (False, True)])},
    "btn_arpsync": lambda: {"btn_arpsync": strip([C.round_switch(54, on) for on in (False, True)])},
    "btn_menu": lambda: {"btn_menu": strip([C.menu_button(on) for on in (False, True)])},
    "btn_panic": lambda: {"btn_panic": strip([C.panic_button(on) for on in (False, True)])},
    "btn_platelamp": lambda: {"btn_platelamp": strip([C.plate_lamp(on) for on in (False, True)])},
    "btn_routelamp": lambda: {"btn_routelamp": strip([C.route_lamp(on) for on in (False, True)])},
    "btn_keyhold": lambda: {"btn_keyhold": strip([C.key_hold(on) for on in (False, True)])},
    "amount_knob_1": lambda: {"amount_knob_1": strip(K.amount_frames(bipolar=False))},
    "amount_knob_2": lambda: {"amount_knob_2": strip(K.amount_frames(bipolar=True))},
    "knob_standard": lambda: {"knob_standard": K.knob_strip(125, 37.0, 161, skirt=3.0)},
    "knob_large_a": lambda: {"knob_large_a": K.knob_strip(99, 31.0, 141, skirt=2.5)},
    "knob_large_b": lambda: {"knob_large_b": K.knob_strip(99, 31.0, 141, skirt=2.5)},
    "knob_small": lambda: {"knob_small": K.knob_strip(51, 16.5, 81, skirt=1.5)},
    "knob_small_width": lambda: {"knob_small_width": K.knob_strip(51, 16.5, 81, skirt=1.5)},
    "lever2_fm": lambda: {"lever2_fm": C.lever_strip(2, 2)},
    "lever3_mode": lambda: {"lever3_mode": C.lever_strip(3, 3)},
    "lever2_play": lambda: {"lever2_play": C.lever_strip(2, 2)},
    "lever3_glide": lambda: {"lever3_glide": C.lever_strip(3, 3)},
    "selector4": lambda: {"selector4": K.knob_strip(147, 40.0, 4, skirt=3.0, angles=face.four_position_angles())},
    "selector5_vco12": lambda: {"selector5_vco12": K.knob_strip(147, 40.0, 5, skirt=3.0,
                                                                angles=face.range_angles(G.VCO12_RANGE))},
    "selector5_vco3": lambda: {"selector5_vco3": K.knob_strip(147, 40.0, 5, skirt=3.0,
                                                              angles=face.range_angles(G.VCO3_RANGE))},
    "fader": lambda: {"fader": C.fader_strip(121)},
    "arp_step": lambda: {"arp_step": strip([C.step_level(k) for k in range(3)])},
    "arp_laststep_segment": lambda: {"arp_laststep_segment": strip([C.last_step_segment(False),
                                                                    C.last_step_segment(True)])},
    "secsw_vco": lambda: _segments("vco"),
    "secsw_eg": lambda: _segments("eg"),
}


def _run(job):
    key, out_dir = job
    written = []
    for name, img in PICTURES[key]().items():
        path = os.path.join(out_dir, name + ".png")
        pngfile.write(path, img, G.STRIP_FRAMES.get(name, 1))
        written.append(path)
    return written


def _group_of(name):
    """The PICTURES entry that makes a file (named without extension)."""
    if name in PICTURES:
        return name
    if name.startswith(("face_", "overlay_")):
        return "faces"
    for group in PICTURES:
        if name.startswith(group + "_"):
            return group
    raise SystemExit("no picture named " + name)


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "src", "resources")
    wanted = set(argv[2:])
    os.makedirs(out_dir, exist_ok=True)
    groups = {_group_of(n) for n in wanted if n != "kolvo_pixel"}
    keys = [k for k in PICTURES if not wanted or k in groups]
    if not wanted or "kolvo_pixel" in wanted:
        fontfile.build(os.path.join(out_dir, "kolvo_pixel.ttf"))
    # The faces take longest; they start first and run beside the strips.
    keys.sort(key=lambda k: k != "faces")
    jobs = [(k, out_dir) for k in keys]
    try:
        with ProcessPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
            results = list(pool.map(_run, jobs))
    except (OSError, ImportError):
        # No process pool here (some sandboxes lack the semaphores it needs): one at a time.
        results = [_run(job) for job in jobs]
    for paths in results:
        for p in paths:
            print(os.path.relpath(p))


if __name__ == "__main__":
    main(sys.argv)
