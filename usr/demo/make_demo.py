#!/usr/bin/env python3
# Writes the demo dataset csv/demonode.csv and csv/demotag.csv: a main camera row that frames the
# scene at a three-quarter view, then twenty glyph trees on the main grid, each a different mix of
# topologies and geometries, coloured from the palettes, with a tag title on every node (shown on
# the roots). Run from this folder; the output is committed.
import math
import os

HEADER = 'np_node_id,type,np_data_id,selected,parent_id,branch_level,child_id,np_tag_id,np_palette_id,np_ch_in_id,np_ch_out_id,ch_sync_time,np_palette_id_alt,np_color_id_alt,aux_a_x,aux_a_y,aux_a_z,aux_b_x,aux_b_y,aux_b_z,color_alpha_alt,rotate_vec_x,rotate_vec_y,rotate_vec_z,rotate_vec_s,scale_x,scale_y,scale_z,translate_x,translate_y,translate_z,tag_offset_x,tag_offset_y,tag_offset_z,rotate_rate_x,rotate_rate_y,rotate_rate_z,rotate_x,rotate_y,rotate_z,scale_rate_x,scale_rate_y,scale_rate_z,translate_rate_x,translate_rate_y,translate_rate_z,translate_vec_x,translate_vec_y,translate_vec_z,np_material_id,np_geometry_id,line_width,point_size,ratio,np_color_id,color_r,color_g,color_b,color_a,color_fade,np_texture_id,hide,freeze,np_topo_id,subspace,auto_zoom_x,auto_zoom_y,auto_zoom_z,trigger_hi_x,trigger_hi_y,trigger_hi_z,trigger_lo_x,trigger_lo_y,trigger_lo_z,set_hi_x,set_hi_y,set_hi_z,set_lo_x,set_lo_y,set_lo_z,proximity_x,proximity_y,proximity_z,proximity_mode_x,proximity_mode_y,proximity_mode_z,segments_x,segments_y,segments_z,tag_mode,np_format_id,np_table_id,record_id,size'
# A default root glyph row as the program writes it (pin topology, pin geometry).
TEMPLATE = '39,5,39,0,0,1,0,0,0,0,0,0,0,19,30.000000,30.000000,30.000000,0.000000,0.000000,0.000000,255,0.000000,0.000000,1.000000,0.000000,1.000000,1.000000,1.000000,0.000000,0.000000,0.000000,0.000000,0.000000,5.500000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0,16,1.000000,0.000000,0.100000,0,50,101,101,255,0,0,0,0,5,0,0,0,0,0,0,0,0,0,1,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0,0,0,12,6,0,65536032,0,0,0,420'

# The main camera row as the program writes it (orbiting at proximity_x, tag view mode 3).
CAMERA = '2,1,2,0,0,0,0,0,0,0,0,0,0,19,30.000000,30.000000,30.000000,0.000000,0.000000,0.000000,255,0.000000,0.000000,-1.000000,0.000000,1.000000,1.000000,1.000000,0.000000,0.000002,316.160004,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0,0,1.000000,0.000000,0.100000,0,50,101,101,255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,316.160004,0.000000,0.000000,0,0,0,12,6,0,65536035,0,0,0,420'

COL = {name: i for i, name in enumerate(HEADER.split(","))}

# The first view: tilt (0 looks straight down, 90 is level) and heading of a three-quarter view, and
# the box the twenty trees fill (roots 75 apart in x, 45 in y; branches reach about 25 round a root
# and 45 up at the trees' drawn size). The camera stands where that box just fills a 35 degree, 16:9 view, as Home frames it.
VIEW_TILT, VIEW_HEADING = 52.0, 12.0
SCENE_LO, SCENE_HI = (-175.0, -90.0, 0.0), (175.0, 90.0, 45.0)


def framing(tilt, heading, lo, hi, fov=35.0, aspect=16.0 / 9.0, margin=1.06):
    t, h = math.radians(tilt), math.radians(heading)
    c = math.cos(math.pi / 2 - t)
    fwd = (math.sin(h) * c, math.cos(h) * c, -math.sin(math.pi / 2 - t))
    right = (fwd[1], -fwd[0], 0.0)
    n = math.hypot(right[0], right[1])
    right = (right[0] / n, right[1] / n, 0.0)
    up = (right[1] * fwd[2], -right[0] * fwd[2], right[0] * fwd[1] - right[1] * fwd[0])
    tan_v = math.tan(math.radians(fov / 2))
    tan_h = tan_v * aspect
    centre = tuple((a + b) / 2 for a, b in zip(lo, hi))
    d = 0.0
    for x in (lo[0], hi[0]):
        for y in (lo[1], hi[1]):
            for z in (lo[2], hi[2]):
                v = (x - centre[0], y - centre[1], z - centre[2])
                dot = lambda a: sum(p * q for p, q in zip(v, a))
                d = max(d, max(abs(dot(right)) / tan_h, abs(dot(up)) / tan_v) - dot(fwd))
    d *= margin
    eye = tuple(centre[i] - fwd[i] * d for i in range(3))
    return eye, fwd, d


def camera_row():
    c = CAMERA.split(",")
    eye, fwd, d = framing(VIEW_TILT, VIEW_HEADING, SCENE_LO, SCENE_HI)
    c[COL["np_node_id"]] = c[COL["np_data_id"]] = "1"
    for axis, v in zip("xyz", eye):
        c[COL["translate_" + axis]] = "%.6f" % v
    for axis, v in zip("xyz", fwd):
        c[COL["rotate_vec_" + axis]] = "%.6f" % v
    c[COL["rotate_x"]] = "%.6f" % VIEW_TILT
    c[COL["rotate_y"]] = "%.6f" % VIEW_HEADING
    c[COL["proximity_x"]] = "%.6f" % d
    return compact(",".join(c))
TAG_SHOWN = 98304033    # tag shown, box mode 2, font 0, tag scale 1.5 (legible from the first view)
TAG_HIDDEN = 65536032   # tag hidden, box mode 2, font 0, tag scale 1.0

rows = []
tags = []


def compact(text):
    # "%f" columns written as the shortest text that reads back the same value.
    return ",".join(("%g" % float(v)) if "." in v else v for v in text.split(","))


TEMPLATE = compact(TEMPLATE)
rows.append(camera_row())   # file id 1; the trees follow from 2


# Trees are drawn this much larger than their branches' own scales say, so that they fill the view.
ROOT_GROWTH = 2.0


def bright(palette, color):
    # The 128-colour palettes (2 to 25) run from dark or pale at one end: keep to their middle and
    # bright half, where every tree reads against the black background.
    return 64 + color % 64 if 2 <= palette <= 25 else color


def node(parent, level, topo, geo, pos, scale, palette, color, title, shown=False, subspace=0):
    c = TEMPLATE.split(",")
    color = bright(palette, color)
    if level == 1:
        scale *= ROOT_GROWTH
    nid = len(rows) + 1
    c[COL["np_node_id"]] = str(nid)
    c[COL["np_data_id"]] = str(nid)
    c[COL["parent_id"]] = str(parent)
    c[COL["branch_level"]] = str(level)
    c[COL["np_topo_id"]] = str(topo)
    c[COL["np_geometry_id"]] = str(geo)
    for axis, v in zip("xyz", pos):
        c[COL["translate_" + axis]] = "%g" % v
    for axis in "xyz":
        c[COL["scale_" + axis]] = "%g" % scale
    c[COL["np_palette_id"]] = str(palette)
    c[COL["np_color_id"]] = str(color)
    for k in ("color_r", "color_g", "color_b"):   # 0, 0, 0: the colour comes from the palette
        c[COL[k]] = "0"
    c[COL["subspace"]] = str(subspace)
    c[COL["tag_mode"]] = str(TAG_SHOWN if shown else TAG_HIDDEN)
    c[COL["record_id"]] = str(nid)
    rows.append(",".join(c))
    tags.append((nid, title))
    return nid


def ring_tree(k, x, y, pal):
    root = node(0, 1, 5, 16, (x, y, 0), 3.0, pal, 3, "Tree %d: rings of spheres" % k, True)
    torus = node(root, 2, 3, 7, (0, 0, 0), 1.5, pal, 7, "Tree %d / torus" % k)
    for j in range(36):
        s = node(torus, 3, 2, 3, (j * 10.0, 0, 0), 0.4, pal, j, "Tree %d / sphere %d" % (k, j))
        for m in range(3):
            node(s, 4, 1, 1, (m * 120.0, 30.0, 0), 0.35, (pal + 1) % 26, j + m, "Tree %d / sphere %d / cube %d" % (k, j, m))


def sphere_tree(k, x, y, pal):
    root = node(0, 1, 2, 3, (x, y, 0), 3.5, pal, 2, "Tree %d: sphere of cones" % k, True)
    n = 0
    for lat in range(-60, 61, 30):
        for lon in range(0, 360, 30):
            c = node(root, 2, 5, 5, (lon, lat, 0), 0.3, pal, n, "Tree %d / cone %d" % (k, n))
            node(c, 3, 2, 9, (0, 0, 0), 0.5, (pal + 3) % 26, n + 5, "Tree %d / cone %d / dodecahedron" % (k, n))
            n += 1


def cube_tree(k, x, y, pal):
    root = node(0, 1, 1, 1, (x, y, 0), 3.0, pal, 4, "Tree %d: cube of icosahedra" % k, True)
    for face in range(1, 7):
        for gx in (-1, 0, 1):
            for gy in (-1, 0, 1):
                i = node(root, 2, 2, 15, (gx * 60.0, gy * 60.0, 0), 0.25, pal, face * 9 + gx + gy,
                         "Tree %d / face %d / icosahedron %d,%d" % (k, face, gx, gy), subspace=face)
                node(i, 3, 2, 13, (90.0, 0, 0), 0.6, (pal + 5) % 26, face, "Tree %d / face %d / tetrahedron" % (k, face))


def cylinder_tree(k, x, y, pal):
    root = node(0, 1, 4, 19, (x, y, 0), 3.0, pal, 6, "Tree %d: cylinder of tori" % k, True)
    for j in range(48):
        t = node(root, 2, 3, 7, ((j % 12) * 30.0, (j // 12) * 45.0 - 67.5, 0), 0.3, pal, j * 2,
                 "Tree %d / torus %d" % (k, j))
        for m in range(2):
            node(t, 3, 2, 11, (m * 180.0, 0, 0), 0.5, (pal + 7) % 26, j + m, "Tree %d / torus %d / octahedron %d" % (k, j, m))


builders = [ring_tree, sphere_tree, cube_tree, cylinder_tree]
k = 0
for j in range(4):
    for i in range(5):
        k += 1
        builders[(i + j) % 4](k, -150.0 + 75.0 * i, -67.5 + 45.0 * j, (k * 3) % 26)

os.makedirs("csv", exist_ok=True)
with open("csv/demonode.csv", "w", newline="\n") as f:
    f.write(HEADER + "\n")
    for r in rows:
        f.write(r + "\n")
with open("csv/demotag.csv", "w", newline="\n") as f:
    f.write("np_tag_id,record_id,table_id,title,description\n")
    for i, (nid, title) in enumerate(tags, 1):
        f.write('%d,%d,0,"%s",""\n' % (i, nid, title))
print("%d node rows" % len(rows))
