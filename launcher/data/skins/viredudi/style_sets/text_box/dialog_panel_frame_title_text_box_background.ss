name
	DIALOG_PANEL_FRAME_TITLE_TEXT_BOX_BACKGROUND
image_filename
	
image_path
	$HERE
