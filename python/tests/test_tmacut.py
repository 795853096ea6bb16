"""The Python module against the programs: the same cells, the same pixels,
the same refusals. Run by ctest with PYTHONPATH at the built module and
TMACUT_BUILD at the build folder."""

import os
import re
import subprocess
import sys
from pathlib import Path

import numpy
import pytest
import tifffile
from PIL import Image

import tmacut

BUILD = Path(os.environ["TMACUT_BUILD"])
SOURCE = Path(__file__).resolve().parents[2]
REALDATA = SOURCE.parent / "shared" / "realdata" / "labelled"


def tool(name):
    return str(BUILD / name)


@pytest.fixture(scope="module")
def slide_png(tmp_path_factory):
    """A generated slide of 6 x 8 cores, three missing, in input/ of a folder."""
    folder = tmp_path_factory.mktemp("slide")
    (folder / "input").mkdir()
    path = folder / "input" / "demo.png"
    subprocess.run([tool("make_slide"), "--width", "3200", "--height", "2400", "--rows", "6",
                    "--cols", "8", "--missing", "3", "--seed", "7", str(path)], check=True,
                   capture_output=True)
    return path


@pytest.fixture(scope="module")
def multiplexed(tmp_path_factory):
    """A pyramidal OME-TIFF of 4 channels of 16 bits."""
    path = tmp_path_factory.mktemp("scan") / "plex.ome.tif"
    subprocess.run([tool("make_multiplexed_slide"), "--width", "3000", "--height", "2200",
                    "--rows", "5", "--cols", "7", "--channels", "4", "--missing", "2",
                    "--seed", "3", str(path)], check=True, capture_output=True)
    return path


def rgb(path):
    return numpy.asarray(Image.open(path).convert("RGB"))


def cell_rows(slide):
    return [(c.name, c.row, c.column, c.status, c.centre, c.square, c.tissue, c.file_name)
            for c in slide.cells]


@pytest.mark.parametrize("detection", ["exact", "robust"])
def test_an_array_and_its_file_give_the_same_cells_and_pixels(slide_png, detection):
    from_file = tmacut.map_slide(slide_png, detection=detection)
    from_array = tmacut.map_slide(rgb(slide_png), detection=detection, name="demo")
    assert len(from_file.cells) > 40
    assert cell_rows(from_array) == cell_rows(from_file)
    assert (from_array.verdict, from_array.caption) == (from_file.verdict, from_file.caption)
    for (cell, pixels), (_, same) in zip(from_file, from_array):
        assert pixels.shape == (cell.square[2], cell.square[2], 3) and pixels.dtype == numpy.uint8
        assert numpy.array_equal(pixels, same), cell.name


def test_cells_are_the_pngs_tmacut_writes(slide_png, tmp_path):
    folder = slide_png.parent.parent
    (folder / "output").mkdir()
    subprocess.run([tool("tmacut")], cwd=folder, check=True, capture_output=True)
    written = sorted((folder / "output").iterdir())
    slide = tmacut.map_slide(slide_png, detection="exact")
    assert sorted(c.file_name for c in slide.cells) == [p.name for p in written]
    for cell in slide.cells[::5]:
        assert numpy.array_equal(slide.cut(cell.name), rgb(folder / "output" / cell.file_name))
    # Written by the module: the same files, byte for byte; from an array too.
    files = slide.write(tmp_path / "cells")
    assert [Path(f).name for f in files] == [c.file_name for c in slide.cells]
    for path in written:
        assert (tmp_path / "cells" / path.name).read_bytes() == path.read_bytes()
    tmacut.map_slide(rgb(slide_png), detection="exact", name="demo").write(tmp_path / "array")
    for path in written:
        assert (tmp_path / "array" / path.name).read_bytes() == path.read_bytes()


def region(image, square, fill):
    """The square of an H x W x C image, `fill` where it leaves the image."""
    left, top, side = (int(v) for v in square)
    out = numpy.full((side, side, image.shape[2]), fill, image.dtype)
    x0, y0 = max(left, 0), max(top, 0)
    x1, y1 = min(left + side, image.shape[1]), min(top + side, image.shape[0])
    if x0 < x1 and y0 < y1:
        out[y0 - top:y1 - top, x0 - left:x1 - left] = image[y0:y1, x0:x1]
    return out


def test_a_scan_cell_is_every_channel_of_its_region(multiplexed, tmp_path):
    channels = numpy.moveaxis(tifffile.imread(multiplexed, series=0, level=0), 0, -1)
    assert channels.dtype == numpy.uint16 and channels.shape[2] == 4
    slide = tmacut.map_slide(multiplexed)
    assert slide.source.startswith("read level")
    as_array = tmacut.map_slide(channels, name="plex")
    assert cell_rows(as_array) == cell_rows(slide)
    for (cell, pixels), (_, same) in zip(slide, as_array):
        assert pixels.dtype == numpy.uint16
        expected = region(channels, cell.square, 0)
        assert numpy.array_equal(pixels, expected), cell.name
        assert numpy.array_equal(same, expected), cell.name
    # Every channel of each core measured, the scan and its pixels as an
    # array alike: the frame's columns and each cell's figures.
    frame, same_frame = slide.cells_frame(), as_array.cells_frame()
    means = [f"channel_{k}_mean" for k in range(4)]
    assert all(column in frame.columns for column in means)
    detected = frame[frame["status"] == "detected"]
    # The scan's are read from its pyramid's level nearest the working image.
    assert numpy.allclose(detected[means].to_numpy(),
                          same_frame.loc[detected.index, means].to_numpy(), rtol=5e-3)
    assert (detected["channel_0_p95"] >= detected["channel_0_mean"]).all()
    assert slide.cells[0].measures["channel_3_mean"] == frame["channel_3_mean"][0]
    assert len(slide.record["measured_with"]["channels"]) == 4
    # As tmacut-map writes them: every channel of each cell in an OME-TIFF.
    files = as_array.write(tmp_path, cell_format="ome-tiff")
    first = slide.cells[0]
    written = tifffile.imread(files[0])
    assert numpy.array_equal(numpy.moveaxis(written, 0, -1), region(channels, first.square, 0))


@pytest.mark.skipif(not REALDATA.is_dir(), reason="the labelled real slides are not here")
def test_robust_detection_gives_the_cells_tmacut_map_gives(tmp_path):
    slide_path = REALDATA / "ABC_101_1_009_1.png"
    if not slide_path.exists():
        slide_path = sorted(REALDATA.glob("*.png"))[0]
    subprocess.run([tool("tmacut-map"), "--detection", "robust", "-o", str(tmp_path),
                    str(slide_path)], check=True, capture_output=True)
    table = (tmp_path / (slide_path.stem + "_cells.tsv")).read_text().splitlines()
    fields = [line.split("\t") for line in table[1:]]
    slide = tmacut.map_slide(slide_path)
    assert [(c.name, c.status, c.centre, c.square) for c in slide.cells] == [
        (f[0], f[3], (float(f[4]), float(f[5])), (float(f[6]), float(f[7]), float(f[8])))
        for f in fields]
    assert slide.blocks and slide.verdict in ("cut", "check")
    frame = slide.cells_frame()
    assert list(frame["name"]) == [f[0] for f in fields]


@pytest.mark.parametrize("source, kind, words", [
    (numpy.zeros((2000, 2000, 3), numpy.float32), tmacut.BadInputError, "uint8"),
    (numpy.zeros((2000, 2000, 2), numpy.uint8), tmacut.BadInputError, "3 channels"),
    (numpy.zeros(2000, numpy.uint8), tmacut.BadInputError, "1-dimensional"),
    (numpy.full((2000, 2000, 3), 255, numpy.uint8), tmacut.CannotProcessError,
     "Sorry, we could not process this image! (no dark regions"),
    ("no/such/slide.png", tmacut.InputOutputError, "no/such/slide.png"),
])
def test_refusals_raise_their_kind_in_the_programs_words(source, kind, words):
    with pytest.raises(kind, match=re.escape(words)) as raised:
        tmacut.map_slide(source, detection="exact")
    assert isinstance(raised.value, tmacut.Error)
    assert raised.value.kind == kind.kind


def test_options_and_names_are_refused_before_any_work(slide_png):
    for arguments in [dict(detection="fast"), dict(background="dark"), dict(name="../up"),
                      dict(reference="other.png"),
                      dict(grid="no/such.qptma", reference="no/other.qptma")]:
        with pytest.raises(tmacut.BadInputError):
            tmacut.map_slide(slide_png, **arguments)
    slide = tmacut.map_slide(slide_png, detection="exact")
    with pytest.raises(KeyError):
        slide.cut("Z-99")
    with pytest.raises(tmacut.BadInputError, match="PNG"):
        slide.write("unused", cell_format="ome-tiff")


def test_a_mapped_slide_names_a_serial_section(tmp_path):
    paths = []
    for section, extra in [(0, []), (1, ["--turn", "2", "--shift", "0.3,0.2"])]:
        path = tmp_path / f"section{section}.png"
        subprocess.run([tool("make_slide"), "--width", "3200", "--height", "2400", "--rows", "6",
                        "--cols", "8", "--missing", "4", "--seed", "11", "--section",
                        str(section), *extra, str(path)], check=True, capture_output=True)
        paths.append(path)
    reference = tmacut.map_slide(paths[0])
    section = tmacut.map_slide(paths[1], reference=reference)
    assert section.rows == reference.rows and section.columns == reference.columns
    assert "the grid of reference" in " ".join(section.caption)


def test_the_python_guides_example_runs_as_written(slide_png, tmp_path):
    readme = (SOURCE / "docs" / "python.md").read_text()
    part = readme.split("## From Python", 1)[1]
    example = re.search(r"```python\n(.*?)```", part, re.S).group(1)
    (tmp_path / "input").mkdir()
    (tmp_path / "input" / "ABC_101.png").write_bytes(slide_png.read_bytes())
    result = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, capture_output=True,
                            text=True, env={**os.environ})
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "cores").is_dir() and any((tmp_path / "cores").iterdir())


def test_an_array_that_cannot_be_copied_raises_memory_error(tmp_path):
    """A strided view of a large memory map in a process near its memory
    limit: no C-ordered copy can be made, and the call says so."""
    script = f"""
import resource, numpy, tmacut
big = numpy.memmap({str(tmp_path / 'big.raw')!r}, numpy.uint8, "w+", shape=(8000, 12000, 3))
view = big[:, ::2]
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) for line in status if line.startswith("VmSize")) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + 64 * 2**20, resource.RLIM_INFINITY))
try:
    tmacut.map_slide(view)
except MemoryError as error:
    print("MemoryError:", error)
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         env=os.environ)
    assert run.returncode == 0, run.stderr
    assert "MemoryError: a C-ordered copy of the slide's array could not be made" in run.stdout


def test_pictures_and_rgba_arrays_are_read_as_the_command_line_reads_their_files(slide_png, tmp_path):
    """A picture of Python's imaging library is its file's pixels and stem;
    an RGBA array is flattened on white as tmacut-map flattens an RGBA PNG."""
    picture = tmacut.map_slide(Image.open(slide_png))
    from_file = tmacut.map_slide(slide_png)
    assert picture.name == "demo" and cell_rows(picture) == cell_rows(from_file)
    rgba = numpy.dstack([rgb(slide_png), numpy.full(rgb(slide_png).shape[:2], 255, numpy.uint8)])
    rgba[: rgba.shape[0] // 3, :, 3] = 96  # the top third half transparent
    (tmp_path / "input").mkdir()
    Image.fromarray(rgba, "RGBA").save(tmp_path / "input" / "clear.png")
    subprocess.run([tool("tmacut-map"), "--cut", "--cells", "cells"], cwd=tmp_path, check=True,
                   capture_output=True)
    slide = tmacut.map_slide(rgba, name="clear")
    assert sorted(c.file_name for c in slide.cells) == sorted(p.name for p in (tmp_path / "cells").iterdir())
    for cell in slide.cells[::4]:
        assert numpy.array_equal(slide.cut(cell.name), rgb(tmp_path / "cells" / cell.file_name)), cell.name


def test_names_and_keywords_as_python_users_type_them(slide_png):
    slide = tmacut.map_slide(slide_png)
    assert numpy.array_equal(slide.cut("a-1"), slide.cut("A-1"))
    assert repr(slide.blocks[0]).startswith("<tmacut.Block 6 x 8 from A-1, ")
    assert slide.cells[0].block == 1 and list(slide.cells_frame()["block"])[0] == 1
    with pytest.raises(TypeError, match=re.escape('unexpected keyword "detecton": did you mean "detection"?')):
        tmacut.map_slide(slide_png, detecton="exact")


def test_jpeg_data_under_a_png_name_is_read_as_the_jpeg_it_is(slide_png, tmp_path):
    """Labs save overviews as JPEG under a .png name: tmacut-map reads them
    and says so in the record; tmacut keeps its error."""
    (tmp_path / "input").mkdir()
    (tmp_path / "output").mkdir()
    Image.open(slide_png).save(tmp_path / "input" / "photo.png", format="JPEG", quality=92)
    run = subprocess.run([tool("tmacut-map"), "--cut", "--cells", "cells"], cwd=tmp_path,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    record = (tmp_path / "map" / "photo_record.json").read_text()
    assert "JPEG data under a .png name, read level 0" in record
    assert len(list((tmp_path / "cells").iterdir())) > 40
    assert tmacut.map_slide(tmp_path / "input" / "photo.png").verdict == "cut"
    plain = subprocess.run([tool("tmacut")], cwd=tmp_path, capture_output=True, text=True)
    assert plain.returncode != 0


def test_the_qupath_files_text_and_the_frames_flags_are_tmacut_maps(slide_png, tmp_path):
    """to_geojson() and to_qptma() give the bytes tmacut-map writes; the frame
    says which estimated places hold a faint core and which are empty."""
    (tmp_path / "input").mkdir()
    (tmp_path / "input" / "demo.png").write_bytes(slide_png.read_bytes())
    subprocess.run([tool("tmacut-map")], cwd=tmp_path, check=True, capture_output=True)
    slide = tmacut.map_slide(slide_png)
    assert slide.to_geojson() == (tmp_path / "map" / "demo_cells.geojson").read_text()
    assert slide.to_qptma() == (tmp_path / "map" / "demo.qptma").read_text()
    frame = slide.cells_frame()
    estimated = frame["status"] == "estimated"
    assert list(frame["faint"] | frame["empty"]) == list(estimated)
    assert not (frame["faint"] & frame["empty"]).any()


@pytest.mark.skipif(not REALDATA.is_dir(), reason="the labelled real slides are not here")
def test_stain_measures_agree_with_scikit_image_on_the_real_slides():
    """Each core's mean haematoxylin and DAB densities, and its DAB shares, as
    scikit-image's colour deconvolution gives them over the same pixels: the
    tissue the record says, in the circle each core was measured in. scikit-image's densities
    are natural logarithms over log(1e-6); ours are decadic: 6 times theirs."""
    from skimage.color import separate_stains

    cores = 0
    for png in sorted(REALDATA.glob("*.png")):
        slide = tmacut.map_slide(png)
        with_ = slide.record["measured_with"]
        assert with_["divisor"] == 1  # the overviews are read at their own size
        rgb = numpy.asarray(Image.open(png).convert("RGB"))
        densities = 6 * separate_stains(rgb, numpy.linalg.inv(numpy.array(with_["vectors"])))
        # The stain against the background, in thousandths, as the record's threshold counts it.
        level = numpy.array(with_["background"], dtype=numpy.int64)
        stain = ((level - rgb.astype(numpy.int64)) * 1000 // numpy.maximum(level, 1)).max(axis=2)
        ys, xs = numpy.mgrid[0 : rgb.shape[0], 0 : rgb.shape[1]]
        weak, moderate, strong = with_["dab_levels"]
        for cell in slide.cells:
            if cell.estimated:
                continue
            # The circle as the tool draws it, in single precision.
            x, y, radius = (numpy.float32(v) for v in cell.measured_circle)
            dx, dy = xs.astype(numpy.float32) - x, ys.astype(numpy.float32) - y
            tissue = (dx * dx + dy * dy <= radius * radius) & (stain > with_["tissue_threshold"])
            if tissue.sum() < 50:
                continue
            h, dab = densities[..., 0][tissue], densities[..., 1][tissue]
            figures = cell.measures
            assert figures["od_haematoxylin"] == pytest.approx(h.mean(), rel=0.01, abs=2e-4), cell.name
            assert figures["od_dab"] == pytest.approx(dab.mean(), rel=0.01, abs=2e-4), cell.name
            assert figures["dab_positive"] == pytest.approx((dab >= weak).mean(), abs=0.01), cell.name
            score = 100 * ((dab >= weak).mean() + (dab >= moderate).mean() + (dab >= strong).mean())
            assert figures["h_score"] == pytest.approx(score, rel=0.01, abs=1.0), cell.name
            cores += 1
    assert cores > 1000


def test_the_frame_and_the_cells_carry_each_cores_qc_and_stains(slide_png):
    """The cells frame has tmacut-map's qc and measure columns; measures=False
    leaves them out."""
    slide = tmacut.map_slide(slide_png)
    frame = slide.cells_frame()
    assert list(frame.columns[-21:-19]) == ["empty", "qc"]
    assert {"od_haematoxylin", "od_dab", "dab_positive", "h_score", "blue_p95"} <= set(frame.columns)
    assert set(frame["qc"]) <= {"pass", "little_tissue", "in_pieces", "folded", "blurred", "marked"} | {
        q for q in frame["qc"] if "," in q
    }
    assert frame["red_mean"].isna().all()  # a bright-field slide has stains, not channels
    assert slide.cells[0].qc == frame["qc"][0]
    assert slide.record["qc"]["pass"] == sum(
        1 for cell in slide.cells if not cell.estimated and cell.qc == "pass"
    )
    bare = tmacut.map_slide(slide_png, measures=False)
    assert "qc" not in bare.cells_frame().columns
    assert bare.cells[0].qc == "" and bare.cells[0].measures == {}
    assert bare.cells[0].measured_circle is None
    assert "qc" not in bare.record
    levelled = tmacut.map_slide(slide_png, dab_levels="0.1,0.2,0.3")
    assert levelled.record["measured_with"]["dab_levels"] == pytest.approx([0.1, 0.2, 0.3])


def test_ctrl_c_stops_a_map_and_the_next_one_runs(slide_png):
    """Ctrl-C while a slide is mapped raises KeyboardInterrupt (the work
    looks for it and stops within its next rows), and the next map runs."""
    import signal
    import threading

    slide = numpy.full((6000, 8000, 3), 235, dtype=numpy.uint8)
    timer = threading.Timer(0.05, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        tmacut.map_slide(slide)
    timer.join()
    assert tmacut.map_slide(slide_png).verdict in ("cut", "check")


@pytest.mark.parametrize(
    "keywords, words",
    [
        ({"scale": 0.0005}, "scale needs a number from 0.001 to 1000000, not 0.0005"),
        ({"detection": "fast"}, "detection takes exact or robust, not \"fast\""),
        ({"grid": "g.qptma", "reference": "r.qptma"}, "grid and reference cannot go together"),
        ({"stains": "pas"}, "stains takes h-dab, h-e"),
        ({"stains": "h-dab:1,1,1,2,2,2"}, "stains takes h-dab, h-e"),
        ({"dab_levels": "0.4,0.2,0.6"}, "dab_levels takes three rising DAB densities"),
    ],
)
def test_the_module_checks_what_tmacut_map_checks_by_the_same_rules(slide_png, keywords, words):
    with pytest.raises(tmacut.BadInputError, match=re.escape(words)):
        tmacut.map_slide(slide_png, **keywords)


def test_a_slides_own_stain_vectors_are_taken(slide_png):
    own = tmacut.map_slide(slide_png, stains="h-dab:0.65,0.70,0.29,0.27,0.57,0.78")
    dab = numpy.array([0.27, 0.57, 0.78])
    assert own.record["measured_with"]["vectors"][1] == pytest.approx(dab / numpy.linalg.norm(dab))


def test_grid_files_tmacut_map_wrote_are_read_as_tmacut_map_reads_them(slide_png, tmp_path):
    """A reference table of a slide tmacut-map could not cut names no place: the
    slide is named by its own grid and told so; a grid written for another
    slide is said to be."""
    blank = tmp_path / "blank.png"
    Image.new("RGB", (1500, 1200), "white").save(blank)
    maps = tmp_path / "map"
    subprocess.run([tool("tmacut-map"), "-o", str(maps), str(blank), str(slide_png)],
                   capture_output=True)
    named = tmacut.map_slide(slide_png, reference=maps / "blank_cells.tsv")
    assert any("named by its own grid" in w for w in named.warnings), named.warnings
    assert named.verdict == "check"
    assert [c.name for c in named.cells] == [c.name for c in tmacut.map_slide(slide_png).cells]
    given = tmacut.map_slide(slide_png, grid=maps / "demo_cells.tsv", name="another")
    assert any('the grid was written for slide "demo"' in w for w in given.warnings), given.warnings
    assert not tmacut.map_slide(slide_png, grid=maps / "demo_cells.tsv").warnings
