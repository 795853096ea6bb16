# One job per slide. Each slide has a rule of its own, named by a short hash
# of its stem: its files keep the slide's own name, and no name, however it
# repeats itself, is ever matched as a wildcard. Nothing here changes a file
# on disk, so a dry run or --lint changes nothing.


for _stem in SLIDE_FILES:
    _key = slide_key(_stem)
    _files = slide_files(_stem)

    rule:
        """tmacut-map on one slide: its map, and its cells cut in the same
        reading. A whole-slide scan's level is read straight into memory (and
        its cells, with cut_level, from that level, region by region). A slide
        that cannot be cut is recorded, not retried: its report is in its log
        and on the batch page."""
        name:
            f"cut_{_key}"
        input:
            slide=SLIDE_FILES[_stem],
            # The reference section's grid names this slide's cores: its
            # slide's table is made first, and a change to it cuts again.
            reference=[escaped(path) for path in [reference_of(_stem)] if path],
        output:
            tsv=escaped(_files["tsv"]),
            geojson=escaped(_files["geojson"]),
            svg=escaped(_files["svg"]),
            record=escaped(_files["record"]),
            # The files of an earlier run that went missing (cells, grid,
            # contact sheet): declared, so their job runs again. Only a
            # slide's record and table tell how many cells it has, so the
            # cells of a slide not yet cut cannot be named here.
            lost=[escaped(path) for path in LOST[_stem]],
        log:
            escaped(f"results/logs/{_stem}.log"),
        params:
            stem=_stem,
            script=os.path.join(SCRIPTS, "cut_slide.sh"),
            tmacut_map=config["tmacut_map"],
            background=config["background"],
            options=map_options(_stem),
        resources:
            mem_mb=memory_mb(_stem),
        conda:
            "../envs/tmacut.yaml"
        shell:
            "bash {params.script:q} {params.stem:q} {input.slide:q} {params.tmacut_map:q} "
            "{params.background:q} {params.options:q} > {log:q} 2>&1"
