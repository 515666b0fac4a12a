name
	DIALOG_PANEL_FRAME_TITLE_TEXT_BOX_SEPARATOR
image_filename
	separator
image_path
	$HERE
